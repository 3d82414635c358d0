target_link_libraries(${name} PRIVATE hollin_engine_assets)
target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(${name} PRIVATE hollin_testsupport)
