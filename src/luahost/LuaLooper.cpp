/*
 * Each frame call passes the engine's times into the Lua state and hands the returned status to
 * Finish, which clears the stack or throws. Before OnInit and after Destroy there is no state, and
 * the calls do nothing.
 */
#include "luahost/LuaLooper.h"

#include <memory>

#include "engine/core/Services.h"
#include "engine/core/Time.h"

LuaLooper* LuaLooper::GetInstance() {
    return &Engine::Services::Get<LuaLooper>([] { return new LuaLooper(); });
}

void LuaLooper::ResetForTests() {
    Engine::Services::Drop<LuaLooper>();
}

void LuaLooper::Finish(int status, bool collect) {
    if (status == 0) {
        luaState->Pop(1);
        if (collect) luaState->Collect();
        return;
    }
    // A failed call leaves two values with the error text on top, so the text is copied before
    // both are popped.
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
