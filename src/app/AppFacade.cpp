#include "app/AppFacade.h"

#include "luahost/LuaFileUtils.h"
#include "luahost/LuaLooper.h"
#include "luahost/LuaManager.h"
#include "net/NetworkManager.h"
#include "runtime/GameLogger.h"

namespace Hollin {

AppFacade& AppFacade::Instance() {
    static AppFacade facade;
    return facade;
}

void AppFacade::StartUp(std::function<void()> okCb) {
    LuaFileUtils::Instance().Init();
    GameLogger::Log("start-up: script bundles");
    // The bridge first: it is then the connection's first state listener, ahead of any the scripts add.
    NetworkManager* bridge = NetworkManager::GetInstance();
    GameLogger::Log("start-up: the network bridge");
    LuaManager* lua = LuaManager::GetInstance();
    GameLogger::Log("start-up: the Lua state, then the scripts ten per step");
    lua->InitStart([bridge, okCb = std::move(okCb)] {
        // The scripts' network side is set up before the game's own entry points run.
        GameLogger::Log("start-up: Network.OnInit");
        bridge->OnInit();
        if (okCb) okCb();
    });
}

void AppFacade::UpdateEx() {
    LuaLooper::GetInstance()->UpdateEx();
}

void AppFacade::LateUpdateEx() {
    LuaLooper::GetInstance()->LateUpdateEx();
}

void AppFacade::FixedUpdateEx() {
    LuaLooper::GetInstance()->FixedUpdateEx();
}

void AppFacade::Close() {
    LuaLooper::GetInstance()->Destroy();
    // A start that stopped before the scripts made no Lua state; there is none to make and close.
    if (LuaManager* lua = LuaManager::IfMade()) lua->Close();
}

}  // namespace Hollin
