#pragma once

#include "app/settings/AppConst.h"
#include "engine/core/Services.h"

namespace Testing {

// Puts back every process-wide service (and the settings the scripts may write), so that the next test
// or fuzz input starts from the same world.
inline void ResetScriptServices() {
    Engine::Services::ResetForTests();
    Hollin::AppConst::SocketPort = 0;
    Hollin::AppConst::SocketAddress.clear();
    Hollin::AppConst::UserId.clear();
}

}  // namespace Testing
