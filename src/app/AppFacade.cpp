#include "app/AppFacade.h"

#include "luahost/LuaFileUtils.h"
#include "luahost/LuaLooper.h"
#include "luahost/LuaManager.h"

namespace Hollin {

AppFacade& AppFacade::Instance() {
    static AppFacade facade;
    return facade;
}

void AppFacade::StartUp(std::function<void()> okCb) {
    LuaFileUtils::Instance().Init();
    // (The Lua network bridge is created here, before the state, once it is part of the shell.)
    LuaManager* lua = LuaManager::GetInstance();
    lua->InitStart([okCb = std::move(okCb)] {
        // (The network bridge's OnInit runs here, before the game's own entry points.)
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
