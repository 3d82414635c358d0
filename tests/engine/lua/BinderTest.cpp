#include <gtest/gtest.h>

#include "engine/lua/LuaState.h"

namespace {
TEST(Smoke, Builds) {
    Engine::Lua::LuaState s;
    s.DoString("x = 1");
}
}  // namespace
