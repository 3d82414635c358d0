# The Lua codecs against cjson in the same state, and pb against protobuf's generated classes (the
# sproto benchmark's proto file, generated here for this program).
find_package(Protobuf REQUIRED)
set(lua_surface_proto ${CMAKE_CURRENT_SOURCE_DIR}/sproto/sproto_bench.proto)
set(lua_surface_gen ${CMAKE_CURRENT_BINARY_DIR}/lua_surface_gen)
file(MAKE_DIRECTORY ${lua_surface_gen})
add_custom_command(
    OUTPUT ${lua_surface_gen}/sproto_bench.pb.cc ${lua_surface_gen}/sproto_bench.pb.h
    COMMAND protobuf::protoc --cpp_out=${lua_surface_gen} -I${CMAKE_CURRENT_SOURCE_DIR}/sproto ${lua_surface_proto}
    DEPENDS ${lua_surface_proto}
    COMMENT "Generating the protobuf peer of the Lua codec benchmark")
target_sources(lua_surface_bench PRIVATE ${lua_surface_gen}/sproto_bench.pb.cc)
target_include_directories(lua_surface_bench PRIVATE ${lua_surface_gen})
target_link_libraries(lua_surface_bench PRIVATE hollin_luahost hollin_app_settings_lua protobuf::libprotobuf
    hollin_engine_core_lua hollin_engine_ui_lua hollin_engine_ui)
