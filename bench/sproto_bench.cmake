# The sproto benchmark's peers: protobuf (generated classes and DynamicMessage) and msgpack-c.
find_package(Protobuf REQUIRED)
set(sproto_bench_proto ${CMAKE_CURRENT_SOURCE_DIR}/sproto/sproto_bench.proto)
set(sproto_bench_gen ${CMAKE_CURRENT_BINARY_DIR}/sproto_bench_gen)
file(MAKE_DIRECTORY ${sproto_bench_gen})
add_custom_command(
    OUTPUT ${sproto_bench_gen}/sproto_bench.pb.cc ${sproto_bench_gen}/sproto_bench.pb.h
    COMMAND protobuf::protoc --cpp_out=${sproto_bench_gen} -I${CMAKE_CURRENT_SOURCE_DIR}/sproto ${sproto_bench_proto}
    DEPENDS ${sproto_bench_proto}
    COMMENT "Generating the protobuf peer of the sproto benchmark")
target_sources(sproto_bench PRIVATE ${sproto_bench_gen}/sproto_bench.pb.cc)
target_include_directories(sproto_bench PRIVATE ${sproto_bench_gen})
# msgpack-c is header-only; without Boost it needs MSGPACK_NO_BOOST.
target_compile_definitions(sproto_bench PRIVATE MSGPACK_NO_BOOST MSGPACK_DEFAULT_API_VERSION=3)
target_link_libraries(sproto_bench PRIVATE hollin_sproto protobuf::libprotobuf)
