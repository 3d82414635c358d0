/*
 * Builds each script folder on its first call and keeps it, so a path that changes later is not
 * picked up.
 */
#include "app/settings/LuaConst.h"

#include <fmt/format.h>

#include "app/settings/AppConst.h"
#include "engine/core/Application.h"

const std::string& LuaConst::luaDir() {
    static const std::string dir = Engine::Application::dataPath() + "/Hollin/Lua";
    return dir;
}

const std::string& LuaConst::runtimeDir() {
    static const std::string dir = Hollin::AppConst::FrameworkRoot() + "/Runtime/Lua";
    return dir;
}

const std::string& LuaConst::luaResDir() {
    // With osDir "Android", a persistent data path of "/d" gives "/d/Android/Lua".
    static const std::string dir =
        fmt::format("{0}/{1}/Lua", Engine::Application::persistentDataPath(), osDir);
    return dir;
}

const std::string& LuaConst::zbsDir() {
    static const std::string dir = luaResDir() + "/mobdebug/";
    return dir;
}
