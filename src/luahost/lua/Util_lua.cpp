#include <memory>

#include "app/settings/Util.h"
#include "engine/lua/LuaApi.h"
#include "engine/lua/Stack.h"
#include "luahost/LuaManager.h"
#include "luahost/ScriptUtil.h"
#include "luahost/lua/Register.h"

namespace {

// CallMethod(module, func, args): the function module.func called with the elements of the array
// args; its results come back as one array, or nil when the function does not exist.
int CallMethod(lua_State* L) {
    const std::string path = std::string(luaL_checkstring(L, 1)) + "." + luaL_checkstring(L, 2);
    auto fn = Hollin::LuaManager::instance()->GetFunction(path, true);
    if (!fn) {
        lua_pushnil(L);
        return 1;
    }
    const int top = lua_gettop(L);
    Engine::Lua::detail::Push(L, *fn);
    int n = 0;
    if (top >= 3 && lua_istable(L, 3)) {
        n = static_cast<int>(lua_objlen(L, 3));
        luaL_checkstack(L, n, "too many arguments");
        for (int i = 1; i <= n; ++i)
            lua_rawgeti(L, 3, i);
    }
    lua_call(L, n, LUA_MULTRET);
    const int results = lua_gettop(L) - top;
    lua_createtable(L, results, 0);
    for (int i = results; i >= 1; --i) {
        lua_pushvalue(L, top + i);
        lua_rawseti(L, -2, i);
    }
    return 1;
}

}  // namespace

// Hollin.Util: the folders and the log (Hollin::Util) and the scene, hashing and Lua helpers
// (Hollin::ScriptUtil) in one class. Util.New() makes an object with nothing of its own: every member
// is a static of the class table. The table readers (ReadXMLConfigFile, ReadXMLDoc) stand on the
// configuration folder, above the Lua host, and join the class where the registration sees both.
void Register_Util(Engine::Lua::Binder& b) {
    using Hollin::ScriptUtil;
    using Hollin::Util;
    using Transform = Engine::Transform;
    using GameObject = Engine::GameObject;
    auto tf = [](GameObject* go) { return go ? go->transform() : nullptr; };
    b.Class<Util>("Hollin", "Util")
        .Ctor<>()
        .StaticProperty("DataPath", [] { return Util::DataPath(); })
        .Static("AppContentPath", [] { return Util::AppContentPath(); })
        .Static("Log", [](const std::string& m) { Util::Log(m); })
        .Static("LogGreen", [](const std::string& m) { Util::LogGreen(m); })
        .Static("LogYellow", [](const std::string& m) { Util::LogYellow(m); })
        .Static("LogWarning", [](const std::string& m) { Util::LogWarning(m); })
        .Static("LogError", [](const std::string& m) { Util::LogError(m); })
        .Static(
            "Int", [](double v) { return ScriptUtil::Int(v); },
            [](const std::string& t) { return ScriptUtil::Int(t); })
        .Static(
            "Float", [](double v) { return ScriptUtil::Float(v); },
            [](const std::string& t) { return ScriptUtil::Float(t); })
        .Static(
            "Long", [](double v) { return ScriptUtil::Long(v); },
            [](const std::string& t) { return ScriptUtil::Long(t); })
        .Static("Random", [](float a, float z) { return ScriptUtil::Random(a, z); })
        .Static("Uid", [](const std::string& uid) { return ScriptUtil::Uid(uid); })
        .Static("GetTime", [] { return ScriptUtil::GetTime(); })
        .Static(
            "Child", [tf](GameObject* go, const std::string& p) { return ScriptUtil::Child(tf(go), p); },
            [](Transform* t, const std::string& p) { return ScriptUtil::Child(t, p); })
        .Static(
            "Peer", [tf](GameObject* go, const std::string& p) { return ScriptUtil::Peer(tf(go), p); },
            [](Transform* t, const std::string& p) { return ScriptUtil::Peer(t, p); })
        .Static("md5", [](const std::string& s) { return ScriptUtil::md5(s); })
        .Static("md5file", [](const std::string& f) { return ScriptUtil::md5file(f); })
        .Static("ClearChild", [](Transform* t) { ScriptUtil::ClearChild(t); })
        .Static("ClearMemory", [] { ScriptUtil::ClearMemory(); })
        .Static("AddComponent",
                [](GameObject* go, const std::string& assembly, const std::string& classname) {
                    return ScriptUtil::AddComponent(go, assembly, classname);
                })
        .Static("GetLuaFunc",
                [](const std::string& module, const std::string& func) {
                    return Hollin::LuaManager::instance()->GetLuaFunc(module + "." + func);
                })
        .Static("GetFunction",
                [](const std::string& module, const std::string& func, bool beLogMiss) {
                    return Hollin::LuaManager::instance()->GetFunction(module + "." + func, beLogMiss);
                })
        .RawStatic("CallMethod", &CallMethod, "(string module, string func, table args) -> table?")
        // A prefab of the built-in resources, or nil. Lua holds templates as mutable objects though
        // it has no member that changes one.
        .Static("LoadPrefab",
                [](const std::string& name) {
                    return std::const_pointer_cast<Engine::Template>(ScriptUtil::LoadPrefab(name));
                })
        .Static("ReadFileFromPath", [](const std::string& f) { return ScriptUtil::ReadFileFromPath(f); })
        .Static("CheckEnvironment", [] { return ScriptUtil::CheckEnvironment(); });
}
