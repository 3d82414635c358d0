# Compiler flags shared by every target of the project.
add_library(hollin_flags INTERFACE)
target_compile_options(hollin_flags INTERFACE -Wall -Wextra -Werror)

if(HOLLIN_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
    add_link_options(-fsanitize=address,undefined)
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
