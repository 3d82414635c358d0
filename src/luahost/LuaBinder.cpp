#include "luahost/LuaBinder.h"

#include <chrono>
#include <span>
#include <string>
#include <vector>

#include "app/lua/Register.h"
#include "app/settings/Util.h"
#include "app/settings/lua/Register.h"
#include "audio/lua/Register.h"
#include "config/XMLUtil.h"
#include "config/bridge/ConfigToLua.h"
#include "config/lua/Register.h"
#include "engine/assets/lua/Register.h"
#include "engine/audio/lua/Register.h"
#include "engine/core/lua/Register.h"
#include "engine/lua/Protect.h"
#include "engine/render/lua/Register.h"
#include "engine/tween/lua/Register.h"
#include "engine/ui/lua/Register.h"
#include "hotupdate/lua/Register.h"
#include "luahost/lua/Register.h"
#include "net/lua/Register.h"
#include "resources/lua/Register.h"
#include "runtime/GameLogger.h"
#include "runtime/lua/Register.h"
#include "ui/lua/Register.h"

namespace {

using TableReader = Engine::Lua::LuaTable (*)(const std::string&);

// One text argument in, a table of rows (or nil) out. The tables are made in the Lua host's state, so
// a script of any other state gets an error instead of a handle it cannot use.
int GuardedRead(lua_State* L, const char* method, TableReader read) {
    using Engine::Lua::kRaise;
    using Engine::Lua::PushWhere;
    return Engine::Lua::Protect(
        L,
        [&] {
            if (lua_gettop(L) != 1 || lua_type(L, 1) != LUA_TSTRING) {
                PushWhere(L, std::string("invalid arguments to method: Hollin.Util.") + method);
                return kRaise;
            }
            std::size_t n = 0;
            const char* text = lua_tolstring(L, 1, &n);
            Engine::Lua::LuaTable rows = read(std::string(text, n));
            if (rows.valid() && rows.state() != Engine::Lua::detail::LinkOf(L)->L) {
                PushWhere(
                    L, std::string("Hollin.Util.") + method + ": the rows were read into another Lua state");
                return kRaise;
            }
            rows.Push(L);
            return 1;
        },
        Engine::Lua::TextWithWhere{});
}

// ReadXMLConfigFile(fileName): the table of that name in the configuration bundle, or nil (logged).
int ReadXMLConfigFile(lua_State* L) {
    return GuardedRead(L, "ReadXMLConfigFile",
                       [](const std::string& name) { return ConfigToLua::ReadXMLConfigFile(name); });
}

// ReadXMLDoc(text): the scripts have no document objects, so they hand over the XML text itself;
// malformed text raises the parser's error.
int ReadXMLDoc(lua_State* L) {
    return GuardedRead(L, "ReadXMLDoc", [](const std::string& text) {
        XmlDocumentPtr doc = XMLUtil::getXMLFromString(text);
        return ConfigToLua::ReadXMLDoc(*doc);
    });
}

// Hollin.Util's table readers stand on the configuration folder, which sits above the Lua host's own
// wrappers, so they join the class here, where every folder is seen.
void Register_UtilTableReaders(Engine::Lua::Binder& b) {
    b.Class<Hollin::Util>("Hollin", "Util")
        .RawStatic("ReadXMLConfigFile", &ReadXMLConfigFile, "(string fileName) -> table?")
        .RawStatic("ReadXMLDoc", &ReadXMLDoc, "(string text) -> table?");
}

}  // namespace

std::vector<Engine::Lua::Registration> LuaBinder::Registrations() {
    // Each folder's own list, and this library's.
    using Folder = std::span<const Engine::Lua::Registration>;
    static constexpr Engine::Lua::Registration kBindings[] = {&Register_UtilTableReaders};
    const Folder folders[] = {kEngineCoreWrappers,
                              kEngineAssetsWrappers,
                              kEngineAudioWrappers,
                              kEngineRenderWrappers,
                              kEngineTweenWrappers,
                              kEngineUiWrappers,
                              kRuntimeWrappers,
                              kLuaHostWrappers,
                              kAppSettingsWrappers,
                              kAppWrappers,
                              kConfigWrappers,
                              kResourcesWrappers,
                              kHotUpdateWrappers,
                              kAudioWrappers,
                              kNetWrappers,
                              kUiWrappers,
                              kBindings};
    std::vector<Engine::Lua::Registration> all;
    for (Folder folder : folders)
        all.insert(all.end(), folder.begin(), folder.end());
    return all;
}

void LuaBinder::Bind(Engine::Lua::LuaState& state) {
    BindInOrder(state, Registrations());
}

void LuaBinder::BindInOrder(Engine::Lua::LuaState& state,
                            const std::vector<Engine::Lua::Registration>& order) {
    auto start = std::chrono::steady_clock::now();
    Engine::Lua::Binder b = state.binder();
    for (Engine::Lua::Registration step : order)
        step(b);
    b.Finish();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    GameLogger::LogFormat("Register lua type cost time: {0}", seconds);
}
