/*
 * Exposes AppQuitDefend to Lua under an empty namespace name, with a factory wrapping a new object
 * and three static functions.
 */
#include "app/AppQuitDefend.h"
#include "app/lua/Register.h"

void Register_AppQuitDefend(Engine::Lua::Binder& b) {
    b.Class<AppQuitDefend>("", "AppQuitDefend")
        .Factory([] { return Engine::Lua::Owned<AppQuitDefend>{new AppQuitDefend()}; })
        .Static("Init", &AppQuitDefend::Init)
        .Static("DontQuit", &AppQuitDefend::DontQuit)
        .Static("DoQuit", &AppQuitDefend::DoQuit);
}
