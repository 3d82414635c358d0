# Compiler flags shared by every target of the project.
add_library(hollin_flags INTERFACE)
target_compile_options(hollin_flags INTERFACE -Wall -Wextra -Werror)

if(HOLLIN_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=address,undefined)
endif()

if(HOLLIN_TSAN)
    if(HOLLIN_SANITIZE)
        message(FATAL_ERROR "ThreadSanitizer and AddressSanitizer cannot be combined")
    endif()
    # GCC warns that it cannot see Asio's std::atomic_thread_fence; the fences are not the
    # synchronisation the suite relies on, the locks and the io_context's queue are.
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        add_compile_options(-Wno-tsan)
    endif()
    add_link_options(-fsanitize=thread)
endif()

if(HOLLIN_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "The fuzz targets need clang (CC=clang CXX=clang++)")
    endif()
    # Libraries get coverage instrumentation; only the targets link the fuzzer's main.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=all)
    add_link_options(-fsanitize=address,undefined)
endif()

# hollin_library(<name> SOURCES ... DEPS ...): one static library per source folder.
function(hollin_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE hollin_flags ${ARG_PRIVATE_DEPS})
endfunction()

# hollin_program(<name> SOURCES ... DEPS ...): an executable in build/bin.
function(hollin_program name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE hollin_flags ${ARG_DEPS})
endfunction()

# hollin_lua_wrappers(<library> [DIR <folder>]): the Lua wrappers of a folder (<folder>/lua/*.cpp, by
# default the current folder's) as <library>_lua, standing only on the library it wraps and the binding
# layer. The registration library (hollin_bindings) links every one of them.
function(hollin_lua_wrappers lib)
    cmake_parse_arguments(ARG "" "DIR" "" ${ARGN})
    if(NOT ARG_DIR)
        set(ARG_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
    file(GLOB sources CONFIGURE_DEPENDS ${ARG_DIR}/lua/*.cpp)
    if(NOT sources)
        return()
    endif()
    hollin_library(${lib}_lua SOURCES ${sources} DEPS ${lib} hollin_engine_lua)
    set_property(GLOBAL APPEND PROPERTY HOLLIN_LUA_WRAPPERS ${lib}_lua)
endfunction()

# hollin_subdirectories(<folder> ...): adds each listed folder; a listed folder that is missing is a
# mistake in the list, not something to skip quietly.
function(hollin_subdirectories)
    foreach(dir ${ARGN})
        if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
            message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${dir}: listed but has no CMakeLists.txt")
        endif()
        add_subdirectory(${dir})
    endforeach()
endfunction()
