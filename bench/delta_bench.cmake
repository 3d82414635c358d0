target_link_libraries(${name} PRIVATE hollin_hotupdate PkgConfig::ZSTD)
