# The surface as hollin_bindings registers it, from every folder's wrappers. The application's own few
# (the quit guard, the Lua behaviours, the type helper) are compiled in from their sources instead of
# linking hollin_app: that library also holds the start-up, which links the platform account, whose
# coroutines clang 14 cannot build.
get_property(wrappers GLOBAL PROPERTY HOLLIN_LUA_WRAPPERS)
list(REMOVE_ITEM wrappers hollin_app_lua)
file(GLOB app_wrappers ${PROJECT_SOURCE_DIR}/src/app/lua/*.cpp)
target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src/luahost/LuaBinder.cpp ${app_wrappers}
    ${PROJECT_SOURCE_DIR}/src/app/AppQuitDefend.cpp ${PROJECT_SOURCE_DIR}/src/app/LuaBehaviour.cpp
    ${PROJECT_SOURCE_DIR}/src/app/LuaHelper.cpp)
target_link_libraries(${name} PRIVATE ${wrappers} hollin_luahost hollin_app_settings hollin_ui hollin_engine_ui
                                      hollin_engine_tween hollin_resources hollin_resources_registry hollin_hotupdate
                                      hollin_runtime hollin_net hollin_net_bridge hollin_config hollin_config_bridge
                                      hollin_audio fmt::fmt)
target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
