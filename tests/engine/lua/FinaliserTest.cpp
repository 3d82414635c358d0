#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/LuaTestText.h"
#include "support/PlayerFixture.h"

// No call from Lua frees a native object twice, reaches it after it was freed or takes one thing for
// another: the metatables are sealed and the finaliser checks what it is given.

namespace {

using Engine::Lua::LuaException;
using Engine::Lua::LuaState;
using Engine::Lua::Value;

using LuaTesting::ErrorOf;
using LuaTesting::Text;

// A class whose objects Lua owns, counting the live ones.
struct Probe {
    Probe() { ++live; }
    Probe(const Probe&) { ++live; }
    ~Probe() { --live; }
    int Get() const { return 7; }
    static inline int live = 0;
};
struct Other {
    Other() { ++live; }
    Other(const Other&) { ++live; }
    ~Other() { --live; }
    int Get() const { return 8; }
    static inline int live = 0;
};

// The metatable of the value on top of the stack, bypassing __metatable the way only native code
// can: what a script would reach with the debug library.
void PushRealFinaliser(lua_State* L, const char* global) {
    lua_getglobal(L, global);
    ASSERT_TRUE(lua_getmetatable(L, -1));
    lua_getfield(L, -1, "__gc");
    ASSERT_TRUE(lua_isfunction(L, -1));
    lua_remove(L, -2);
    lua_remove(L, -2);
}

class Finalisers : public Testing::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        Probe::live = 0;
        Other::live = 0;
        state.binder().Class<Probe>("Test", "Probe").Ctor<>().Method("Get", &Probe::Get);
        state.binder().Class<Other>("Test", "Other").Ctor<>().Method("Get", &Other::Get);
        state.binder()
            .Class<Engine::GameObject>("Test", "GameObject")
            .Property("name", [](const Engine::GameObject& g) { return g.name(); });
    }
    void TearDown() override {
        state.Dispose();
        PlayerTest::TearDown();
    }

    // Calls the real finaliser of `owner`'s class with the value of global `arg`.
    void Finalise(const char* owner, const char* arg) {
        lua_State* L = state.L();
        PushRealFinaliser(L, owner);
        lua_getglobal(L, arg);
        ASSERT_EQ(lua_pcall(L, 1, 0, 0), 0) << lua_tostring(L, -1);
    }

    LuaState state;
};

TEST_F(Finalisers, GetmetatableAnswersTheOperatorsWithoutTheFinaliser) {
    auto r = state.DoString(R"(
        local a, b = Test.Probe.New(), Test.Probe.New()
        local mt = getmetatable(a)
        mt.__tostring = function() return "changed" end
        return rawget(mt, "__gc"), rawequal(mt, getmetatable(b)), type(rawget(mt, "__eq")),
               tostring(a):find("Test.Probe", 1, true) ~= nil,
               pcall(setmetatable, Test.Probe, {})
    )");
    EXPECT_EQ(Text(r, 0), "nil");
    EXPECT_EQ(Text(r, 1), "true");
    EXPECT_EQ(Text(r, 2), "function");
    EXPECT_EQ(Text(r, 3), "true");
    EXPECT_EQ(Text(r, 4), "false");
    EXPECT_NE(Text(r, 5).find("protected metatable"), std::string::npos) << Text(r, 5);
}

TEST_F(Finalisers, AFinalisedBoxIsFreedOnceAndReadsAsDestroyed) {
    state.DoString("probe = Test.Probe.New()");
    ASSERT_EQ(Probe::live, 1);
    Finalise("probe", "probe");
    EXPECT_EQ(Probe::live, 0);
    Finalise("probe", "probe");  // a second call frees nothing
    EXPECT_EQ(Probe::live, 0);
    auto r = state.DoString(
        "return tostring(probe), getmetatable(probe).__eq(probe, nil), pcall(probe.Get, probe)");
    EXPECT_EQ(Text(r, 0), "null");
    EXPECT_EQ(Text(r, 1), "true");
    EXPECT_EQ(Text(r, 2), "false");
    EXPECT_NE(Text(r, 3).find("has been destroyed"), std::string::npos) << Text(r, 3);
    state.FullGC();  // the collector does not free it again either
    EXPECT_EQ(Probe::live, 0);
}

TEST_F(Finalisers, AFinaliserIgnoresWhatIsNotALiveBoxOfItsClass) {
    state.DoString(R"(
        probe, other, pattern = Test.Probe.New(), Test.Other.New(), newproxy(true)
        text, number = "probe", 5
    )");
    lua_State* L = state.L();
    // A forgery: a small userdata under a copy of the class's real metatable (keys included).
    lua_newuserdata(L, 1);
    lua_newtable(L);
    lua_getglobal(L, "probe");
    lua_getmetatable(L, -1);
    lua_remove(L, -2);
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        lua_pushvalue(L, -2);
        lua_insert(L, -2);
        lua_rawset(L, -5);
    }
    lua_pop(L, 1);
    lua_setmetatable(L, -2);
    lua_setglobal(L, "forged");

    for (const char* arg : {"other", "pattern", "forged", "text", "number"}) {
        Finalise("probe", arg);
        EXPECT_EQ(Probe::live, 1) << arg;
        EXPECT_EQ(Other::live, 1) << arg;
    }
    EXPECT_EQ(Text(state.DoString("return other:Get(), probe:Get()")), "8");
    EXPECT_NE(
        ErrorOf(state, "return Test.Probe.Get(forged)").find("invalid arguments to method: Test.Probe.Get"),
        std::string::npos);
    EXPECT_EQ(Text(state.DoString("return tostring(forged)")), "userdata");
}

TEST_F(Finalisers, ABoxResurrectedAfterItsFinaliserReadsAsDestroyed) {
    // Two Lua finalisers, one made before the object and one after, each keeping the object they
    // were the only way to reach: whichever order the collector picks, one runs after the object's.
    state.DoString(R"(
        kept = {}
        do
            local before = newproxy(true)
            local object = Test.Probe.New()
            local after = newproxy(true)
            for _, p in ipairs({ before, after }) do
                getmetatable(p).__gc = function() kept[#kept + 1] = object end
            end
        end
    )");
    ASSERT_EQ(Probe::live, 1);
    state.FullGC();
    state.FullGC();
    EXPECT_EQ(Probe::live, 0);
    auto r = state.DoString(R"(
        local out = {}
        for _, k in ipairs(kept) do
            local ok, err = pcall(k.Get, k)
            out[#out + 1] = tostring(k) .. " " .. tostring(ok) .. " " .. tostring(tostring(err):match("has been destroyed"))
        end
        return table.concat(out, ";"), #kept
    )");
    EXPECT_EQ(Text(r, 1), "2");
    EXPECT_EQ(Text(r, 0), "null false has been destroyed;null false has been destroyed");
}

TEST_F(Finalisers, AnEngineObjectOutlivesItsFinalisedBox) {
    Engine::GameObject* go = Engine::GameObject::Create("kept");
    state.DoString("function Keep(o) kept = o end");
    state.CallFunction("Keep", go);
    Finalise("kept", "kept");
    Finalise("kept", "kept");
    EXPECT_FALSE(go->destroyed());
    EXPECT_NE(ErrorOf(state, "return kept.name").find("has been destroyed"), std::string::npos);
    state.DoString("function Fresh(o) return o.name, rawequal(o, kept) end");
    auto r = state.CallFunction("Fresh", go);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(Text(*r, 0), "kept");
    EXPECT_EQ(Text(*r, 1), "false");
    Engine::Object::DestroyImmediate(go);
}

}  // namespace
