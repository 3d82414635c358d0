target_link_libraries(${name} PRIVATE hollin_net hollin_net_bridge hollin_bindings hollin_devserver hollin_engine_core)
target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/tools/hollin-devserver)
target_link_libraries(${name} PRIVATE hollin_testsupport)
