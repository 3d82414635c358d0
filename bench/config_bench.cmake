target_link_libraries(${name} PRIVATE hollin_config hollin_toolpack)
