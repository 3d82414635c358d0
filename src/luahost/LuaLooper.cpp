/*
 * Passes the engine's frame calls to the Lua state that OnInit set, and does nothing while there
 * is none; Finish then restores the Lua stack or throws.
 */
#include "luahost/LuaLooper.h"

#include <memory>

#include "engine/core/Time.h"

namespace {
std::unique_ptr<LuaLooper>& Slot() {
    static std::unique_ptr<LuaLooper> slot;
    return slot;
}
}  // namespace

LuaLooper* LuaLooper::GetInstance() {
    auto& slot = Slot();
    if (!slot) slot.reset(new LuaLooper());
    return slot.get();
}

void LuaLooper::ResetForTests() {
    Slot().reset();
}

// A zero status leaves one value to pop; another status leaves two, with the error text on top.
// The text is copied before the pop gives up the Lua string.
void LuaLooper::Finish(int status, bool collect) {
    if (status == 0) {
        luaState->Pop(1);
        if (collect) luaState->Collect();
        return;
    }
    std::string text = luaState->ToString(-1);
    luaState->Pop(2);
    throw Engine::Lua::LuaException(text, luaState->LastTraceback());
}

void LuaLooper::UpdateEx() {
    if (!luaState) return;
    Finish(luaState->Update(Engine::Time::deltaTime(), Engine::Time::unscaledDeltaTime()), true);
}

void LuaLooper::LateUpdateEx() {
    if (!luaState) return;
    Finish(luaState->LateUpdate(), false);
}

void LuaLooper::FixedUpdateEx() {
    if (!luaState) return;
    Finish(luaState->FixedUpdate(Engine::Time::fixedDeltaTime()), false);
}
