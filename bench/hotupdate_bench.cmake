target_link_libraries(${name} PRIVATE hollin_hotupdate hollin_updateserver hollin_testsupport)
target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
