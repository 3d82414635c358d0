# The benchmark runs the real player and packs the demo with the real packer and generators.
add_dependencies(${name} hollin hollin-pack hollin-artgen hollin-tonegen)
target_compile_definitions(${name} PRIVATE
    HOLLIN_PLAYER="$<TARGET_FILE:hollin>"
    HOLLIN_PACK="$<TARGET_FILE:hollin-pack>"
    HOLLIN_ARTGEN="$<TARGET_FILE:hollin-artgen>"
    HOLLIN_TONEGEN="$<TARGET_FILE:hollin-tonegen>"
    HOLLIN_DEMO="${PROJECT_SOURCE_DIR}/examples/demo")
target_link_libraries(${name} PRIVATE nlohmann_json::nlohmann_json)
