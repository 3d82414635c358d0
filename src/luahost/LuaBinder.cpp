#include "luahost/LuaBinder.h"

#include <chrono>
#include <exception>
#include <string>

#include "app/lua/Register.h"
#include "app/settings/Util.h"
#include "app/settings/lua/Register.h"
#include "audio/lua/Register.h"
#include "config/ConfigToLua.h"
#include "config/XMLUtil.h"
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
        .RawStatic("ReadXMLConfigFile", &ReadXMLConfigFile)
        .RawStatic("ReadXMLDoc", &ReadXMLDoc);
}

}  // namespace

void LuaBinder::Bind(Engine::Lua::LuaState& state) {
    auto start = std::chrono::steady_clock::now();
    Engine::Lua::Binder b = state.binder();
    // The engine's base types come first: every component class below inherits their members, and a
    // class takes its base's members when it is registered.
    Register_Object(b);
    Register_Component(b);
    Register_Behaviour(b);
    Register_GameObject(b);
    Register_Transform(b);
    Register_RectTransform(b);
    Register_Vector2(b);
    Register_Vector3(b);
    // The global module, in its order.
    Register_Debugger(b);
    Register_UGUITool(b);
    Register_ClientNet(b);
    Register_Cache(b);
    Register_EventDispatcher(b);
    Register_GlobalObjs(b);
    Register_ResourceManager(b);
    Register_PrefabBinder(b);
    Register_PrefabObjBinder(b);
    Register_DelayCallMgr(b);
    Register_PanelMgr(b);
    Register_BasePanel(b);
    Register_SpriteManager(b);
    Register_ParticleManager(b);
    Register_AnimationEventTrigger(b);
    Register_I18N(b);
    Register_LanguageMgr(b);
    Register_GuideMaskBhv(b);
    Register_AppQuitDefend(b);
    Register_VersionMgr(b);
    Register_UIResMgr(b);
    // Beyond the fixed list: named sounds and music, which scripts have no other way to play.
    Register_AudioMgr(b);
    Register_MyEventHandler(b);
    // The engine's module.
    Register_Template(b);
    Register_Time(b);
    Register_Screen(b);
    Register_Input(b);
    Register_Application(b);
    Register_PlayerPrefs(b);
    Register_CoreEnums(b);
    Register_Camera(b);
    Register_Materials(b);
    Register_ParticleSystem(b);
    Register_AudioClip(b);
    Register_AudioSource(b);
    Register_Unsupported(b);
    // The interface sub-module.
    Register_UiEvents(b);
    Register_Graphic(b);
    Register_Selectable(b);
    Register_Controls(b);
    // The tween library's module.
    Register_Tweening(b);
    // Module Hollin: Util, AppConst, LuaHelper, ByteBuffer, LuaBehaviour, NetworkManager, Base.
    Register_Util(b);
    Register_UtilTableReaders(b);
    Register_AppConst(b);
    Register_LuaHelper(b);
    Register_ByteBuffer(b);
    Register_LuaBehaviour(b);
    Register_NetworkManager(b);
    Register_Base(b);
    // The text-mesh label module.
    Register_TextMeshLabel(b);
    // The delegate constructors.
    Register_Delegates(b);
    // The classes registered when a script first requires them.
    Register_Deferred(b);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    GameLogger::LogFormat("Register lua type cost time: {0}", seconds);
}
