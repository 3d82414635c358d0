target_link_libraries(${name} PRIVATE hollin_luahost hollin_engine_lua hollin_engine_archive hollin_testsupport)
target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
