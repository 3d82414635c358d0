#pragma once

#include "engine/lua/LuaState.h"

// Forwards the engine's three frame calls into the Lua runtime once the scripts are loaded. A Lua error
// in an entry point throws LuaException with its text; the next frame calls again.
class LuaLooper {
public:
    static LuaLooper* GetInstance();

    void OnInit(Engine::Lua::LuaState* state) { luaState = state; }
    void UpdateEx();
    void LateUpdateEx();
    void FixedUpdateEx();
    void Destroy() { luaState = nullptr; }

    Engine::Lua::LuaState* luaState = nullptr;

    // Back to a looper without a state (tests).
    static void ResetForTests();

private:
    LuaLooper() = default;
    void Finish(int status, bool collect);
};
