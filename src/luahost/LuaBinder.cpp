#include "luahost/LuaBinder.h"

#include <chrono>

#include "app/lua/Register.h"
#include "app/settings/lua/Register.h"
#include "audio/lua/Register.h"
#include "config/lua/Register.h"
#include "engine/audio/lua/Register.h"
#include "engine/core/lua/Register.h"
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
    Register_Time(b);
    Register_Screen(b);
    Register_Input(b);
    Register_Application(b);
    Register_PlayerPrefs(b);
    Register_Camera(b);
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
