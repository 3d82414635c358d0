#pragma once

#include "app/settings/AppConst.h"
#include "hotupdate/VersionMgr.h"
#include "luahost/lua/Register.h"
#include "resources/SpriteManager.h"
#include "resources/registry/ResourceManager.h"
#include "runtime/EventDispatcher.h"
#include "ui/GlobalObjs.h"
#include "ui/PanelMgr.h"
#include "ui/ParticleManager.h"

namespace Testing {

// Puts back every process-wide service the scripts reach through the surface (and the settings they
// may write), so that the next test or fuzz input starts from the same world.
inline void ResetScriptServices() {
    ResetDebuggerForTests();
    EventDispatcher::ResetForTests();
    VersionMgr::ResetForTests();
    PanelMgr::ResetForTests();
    ParticleManager::instance().ResetForTests();
    ResourceManager::instance().ResetForTests();
    SpriteManager::instance().ResetForTests();
    GlobalObjs::ResetForTests();
    Hollin::AppConst::SocketPort = 0;
    Hollin::AppConst::SocketAddress.clear();
    Hollin::AppConst::UserId.clear();
}

}  // namespace Testing
