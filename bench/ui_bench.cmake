target_link_libraries(${name} PRIVATE hollin_engine_ui hollin_ui)
