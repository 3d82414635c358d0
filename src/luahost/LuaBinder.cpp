#include "luahost/LuaBinder.h"

#include <chrono>

#include "app/lua/Register.h"
#include "engine/audio/lua/Register.h"
#include "engine/core/lua/Register.h"
#include "luahost/lua/Register.h"
#include "net/lua/Register.h"
#include "runtime/GameLogger.h"

void LuaBinder::Bind(Engine::Lua::LuaState& state) {
    auto start = std::chrono::steady_clock::now();
    Engine::Lua::Binder b = state.binder();
    // The global module, in its order: Debugger, UGUITool, ClientNet, Cache, EventDispatcher,
    // GlobalObjs, ResourceManager, PrefabBinder, PrefabObjBinder, DelayCallMgr, PanelMgr, BasePanel,
    // SpriteManager, ParticleManager, AnimationEventTrigger, I18N, LanguageMgr, GuideMaskBhv,
    // AppQuitDefend, VersionMgr, UIResMgr, MyEventHandler. Each joins at its place once it exists.
    Register_AppQuitDefend(b);
    // The engine's module (its classes join as the scripts need them).
    Register_Time(b);
    Register_AudioClip(b);
    Register_AudioSource(b);
    // Module Hollin: Util, AppConst, LuaHelper, ByteBuffer, LuaBehaviour, NetworkManager, Base.
    Register_Util(b);
    Register_LuaHelper(b);
    Register_ByteBuffer(b);
    Register_LuaBehaviour(b);
    Register_NetworkManager(b);
    Register_Base(b);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    GameLogger::LogFormat("Register lua type cost time: {0}", seconds);
}
