// The scripts' classes may be registered in any order: every order gives them the same surface.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/lua/LuaState.h"
#include "engine/lua/SurfaceShape.h"
#include "luahost/LuaBinder.h"

namespace {

using LuaTesting::SurfaceShape;

// Binds into a fresh state, so nothing carries over between orders. The returned shape is text and
// outlives that state.
std::string ShapeAfter(const std::vector<Engine::Lua::Registration>& order) {
    Engine::Lua::LuaState state;
    LuaBinder::BindInOrder(state, order);
    return SurfaceShape::Of(state);
}

TEST(BindOrder, EveryOrderOfTheRegistrationsGivesTheSameSurface) {
    const std::vector<Engine::Lua::Registration> listed = LuaBinder::Registrations();
    const std::string expected = ShapeAfter(listed);
    // Two empty surfaces would also compare equal, so a known class must be present first.
    ASSERT_NE(expected.find("class UnityEngine.UI.Button"), std::string::npos);

    std::vector<Engine::Lua::Registration> order(listed.rbegin(), listed.rend());
    EXPECT_EQ(SurfaceShape::FirstDifference(expected, ShapeAfter(order)), "") << "reversed";
    // The fixed seed lets a failing order be repeated. Each round shuffles the previous round's
    // result.
    std::mt19937 random(20270104);
    for (int round = 0; round < 3; ++round) {
        std::shuffle(order.begin(), order.end(), random);
        EXPECT_EQ(SurfaceShape::FirstDifference(expected, ShapeAfter(order)), "")
            << "shuffled, round " << round;
    }
}

}  // namespace
