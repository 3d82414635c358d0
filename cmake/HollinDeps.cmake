# Third-party libraries, all from Debian packages (see ./dev deps).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt REQUIRED)
find_package(nlohmann_json REQUIRED)
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
# Delta packs: zstd frames compressed against the old file (the library of zstd --patch-from).
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)

if(HOLLIN_TESTS AND NOT HOLLIN_FUZZ)
    find_package(GTest REQUIRED)
endif()
if(HOLLIN_BENCH AND NOT HOLLIN_SANITIZE AND NOT HOLLIN_TSAN AND NOT HOLLIN_FUZZ)
    find_package(benchmark REQUIRED)
endif()
