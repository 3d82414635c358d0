#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/lua/LuaApi.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/LuaTestText.h"
#include "support/PlayerFixture.h"

// Properties read through the direct route answer what their bound getters answer, refuse what they
// refuse with the same texts, and hand the scripts nothing of the FFI behind them.

namespace {

using Engine::Lua::LuaException;
using Engine::Lua::LuaState;
using Engine::Lua::Value;

using LuaTesting::ErrorOf;
using LuaTesting::Text;

class Gauge : public Engine::Behaviour {
public:
    float level() const { return m_level; }
    bool on() const { return m_on; }
    const std::string& label() const { return m_label; }
    int count() const { return m_count; }
    Engine::LogType kind() const { return Engine::LogType::Warning; }
    float broken() const { throw std::runtime_error("the gauge is broken"); }

    float m_level = 0.25f;
    bool m_on = true;
    std::string m_label = "abc";
    int m_count = -7;

    static inline std::int32_t s_port = 7000;
    static inline bool s_flag = true;
    static inline double s_ratio = 0.5;
    static inline std::uint8_t s_small = 200;
    static inline std::int64_t s_big = 1;  // a 64-bit integer takes a native half, not a memory read
    static inline std::string s_name = "gauges";
};

class Special : public Gauge {};

struct Other {
    int Get() const { return 8; }
};

// Another class read directly: its objects are the binding layer's own, of the wrong class for a gauge.
struct Dial {
    int turns() const { return 3; }
};

// The same class bound twice: through the direct route, and with ordinary bound getters only, the
// reference the direct one must match.
void Bind(LuaState& s, bool direct) {
    auto b = s.binder();
    b.DirectReads(direct);
    b.Class<Engine::GameObject>("Test", "GameObject").Property("name", [](const Engine::GameObject& g) {
        return g.name();
    });
    b.Class<Gauge>("Test", "Gauge")
        .FastProperty<&Gauge::level>("level", [](Gauge& g, float v) { g.m_level = v; })
        .FastProperty<&Gauge::on>("on")
        .FastProperty<&Gauge::label>("label", [](Gauge& g, std::string v) { g.m_label = std::move(v); })
        .FastProperty("title", [](const Gauge& g) { return "[" + g.m_label + "]"; })
        .FastProperty("count", &Gauge::m_count, &Gauge::m_count)
        .FastProperty<&Gauge::kind>("kind")
        .FastProperty<&Gauge::broken>("broken")
        .FastStaticProperty("port", &Gauge::s_port)
        .FastStaticProperty("flag", &Gauge::s_flag)
        .FastStaticProperty("ratio", &Gauge::s_ratio)
        .FastStaticProperty("small", &Gauge::s_small)
        .FastStaticProperty("big", &Gauge::s_big)
        .FastStaticProperty("name", [] { return Gauge::s_name; })
        .FastStaticProperty("on", [] { return Gauge::s_flag; })
        .FastStaticProperty("half", [] { return Gauge::s_ratio / 2; });
    b.Class<Special>("Test", "Special").Base<Gauge>();
    b.Class<Other>("Test", "Other").Ctor<>().Method("Get", &Other::Get);
    b.Class<Dial>("Test", "Dial").Ctor<>().FastProperty<&Dial::turns>("turns");
    b.Finish();
}

class DirectReads : public Testing::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        Gauge::s_port = 7000;
        Gauge::s_name = "gauges";
        Bind(direct, true);
        Bind(bound, false);
        gauge = Engine::GameObject::Create("Probe")->AddComponent<Gauge>();
        special = Engine::GameObject::Create("Special")->AddComponent<Special>();
        for (LuaState* s : {&direct, &bound}) {
            Push(*s, "g", gauge);
            Push(*s, "s", special);
        }
    }

    static void Push(LuaState& s, const char* name, Gauge* g) {
        Engine::Lua::detail::Push(s.L(), g);
        lua_setglobal(s.L(), name);
    }

    // Runs the code in both states: the results, as text, of the direct one, after checking they equal
    // the bound one's.
    std::vector<std::string> Both(const std::string& code) {
        std::vector<std::string> out[2];
        LuaState* states[2] = {&direct, &bound};
        for (int k = 0; k < 2; ++k) {
            std::vector<Value> r = states[k]->DoString(code);
            for (std::size_t i = 0; i < r.size(); ++i)
                out[k].push_back(Text(r, i));
        }
        EXPECT_EQ(out[0], out[1]) << code;
        return out[0];
    }

    LuaState direct, bound;
    Gauge* gauge = nullptr;
    Special* special = nullptr;
};

TEST_F(DirectReads, ReadTheValuesTheBoundGettersRead) {
    struct Case {
        const char* code;
        const char* expected;
    };
    const Case cases[] = {
        {"return g.level * 100", "25"},
        {"return g.on", "true"},
        {"return g.label", "abc"},
        {"return g.title", "[abc]"},
        {"return g.count", "-7"},
        {"return g.kind", "2"},
        {"return s.level * 100, s.label", "25"},  // through a derived class
        {"return type(g.level), type(g.on), type(g.label)", "number"},
        {"return Test.Gauge.port", "7000"},
        {"return Test.Gauge.flag", "true"},
        {"return Test.Gauge.ratio * 10", "5"},
        {"return Test.Gauge.small", "200"},
        {"return Test.Gauge.big", "1"},
        {"return Test.Gauge.name", "gauges"},
        {"return Test.Gauge.on", "true"},
        {"return Test.Gauge.half * 100", "25"},
        {"return type(Test.Gauge.port), type(Test.Gauge.flag), type(Test.Gauge.big)", "number"},
        // a loop long enough to be compiled reads what the interpreter reads
        {"local n = 0 for i = 1, 500 do if g.on then n = n + g.count + #g.label end end return n", "-2000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Both(c.code).at(0), c.expected) << c.code;
    EXPECT_EQ(Both("return s.level * 100, s.label").at(1), "abc");
#if defined(LUAJIT_VERSION)
    EXPECT_GT(direct.DirectReadCount(), 1000u);  // the reference interpreter has no direct route
#endif
    EXPECT_EQ(bound.DirectReadCount(), 0u);
}

TEST_F(DirectReads, FollowTheNativeValueAsItChanges) {
    Both("seen = {} function see(v) seen[#seen + 1] = tostring(v) end");
    auto step = [&](auto change) {
        change();
        Both("see(g.label) see(g.level) see(g.on) see(Test.Gauge.port) see(Test.Gauge.name)");
    };
    step([&] {});
    // a text of the same length, changed in place
    step([&] { gauge->m_label[2] = 'd'; });
    step([&] {
        gauge->m_label = std::string("a\0b", 3);
        gauge->m_level = 2;
        gauge->m_on = false;
        Gauge::s_port = 1;
        Gauge::s_name = "";
    });
    step([&] { gauge->m_label.clear(); });
    step([&] { gauge->m_label = std::string(100000, 'x'); });
    // NaN is the native half's way to decline: a getter answering it still reads as NaN
    step([&] { gauge->m_level = std::nanf(""); });
    // written from Lua, read back
    Both(
        "g.label = 'from lua' g.level = 3 Test.Gauge.port = 99 see(g.label) see(g.level) "
        "see(Test.Gauge.port)");
    const std::vector<std::string> seen = Both("return table.concat(seen, ',')");
    EXPECT_EQ(seen.at(0), "abc,0.25,true,7000,gauges,abd,0.25,true,7000,gauges,a" + std::string(1, '\0') +
                              "b,2,false,1,,,2,false,1,," + std::string(100000, 'x') + ",2,false,1,," +
                              std::string(100000, 'x') + ",nan,false,1,,from lua,3,99");
    EXPECT_EQ(Gauge::s_port, 99);
}

TEST_F(DirectReads, RefuseWithTheBoundGettersTexts) {
    // What a script could hand a getter: getmetatable answers the objects' own lookup, which takes any
    // value as its object.
    Both(R"(
        index = getmetatable(g).__index
        other, dial = Test.Other.New(), Test.Dial.New()
    )");
    const char* cases[] = {
        "return g.broken",
        "return index(dial, 'level')",  // one of the binding layer's objects read directly, another class
        "return index(dial, 'label')",
        "return index(dial, 'on')",
        "return index(other, 'level')",
        "return index(5, 'on')",
        "return index(nil, 'label')",
        "return index('text', 'count')",
        "return index(Test.Gauge, 'level')",
        "return index(index, 'title')",
        "g.on = false",
        "Test.Gauge.big = 'many'",
    };
    for (const char* code : cases) {
        const std::string a = ErrorOf(direct, code), b = ErrorOf(bound, code);
        EXPECT_FALSE(a.empty()) << code;
        EXPECT_EQ(a, b) << code;
    }
    // a destroyed object, read before and after the JIT compiled the read
    Both("function readAll(x) local n = 0 for i = 1, 300 do n = n + x.level end return n end readAll(g)");
    Engine::Object::DestroyImmediate(gauge->gameObject());
    for (const char* code : {"return g.level", "return g.label", "return g.on", "return readAll(g)",
                             "return s.level + 0, g.count"}) {
        const std::string a = ErrorOf(direct, code), b = ErrorOf(bound, code);
        EXPECT_NE(a.find("has been destroyed"), std::string::npos) << code << ": " << a;
        EXPECT_EQ(a, b) << code;
    }
}

// The sandbox the scripts run in: after CloseUnsafeLibraries no way they have reaches the ffi module,
// the getters' insides, or a cdata.
TEST_F(DirectReads, TheScriptsCannotReachTheFfiBehindThem) {
    direct.CloseUnsafeLibraries();
    auto r = direct.DoString(R"(
        local out = {}
        local function no(what, v) if v ~= nil then out[#out + 1] = what end end
        no("require ffi", select(2, pcall(require, "ffi")) ~= nil and type(select(2, pcall(require, "ffi"))) == "table" or nil)
        no("package.loaded.ffi", package.loaded.ffi)
        no("package.preload.ffi", package.preload.ffi)
        no("global ffi", rawget(_G, "ffi"))
        for _, name in ipairs({"getupvalue", "setupvalue", "getlocal", "getregistry", "getmetatable", "upvalueid",
                               "getfenv", "sethook"}) do
            no("debug." .. name, debug[name])
        end
        no("string.dump", string.dump)
        no("jit.util", jit and jit.util)
        no("require jit.util", pcall(require, "jit.util") or nil)
        no("newproxy", rawget(_G, "newproxy"))
        -- what getmetatable answers holds functions only, none of them a cdata
        for k, v in pairs(getmetatable(g)) do
            if type(v) ~= "function" and k ~= "__metatable" then out[#out + 1] = "metatable " .. tostring(k) end
        end
        -- every function of the binding layer on the stack while a read fails, called with what a script
        -- could forge
        local index = getmetatable(g).__index
        local reached = {}
        xpcall(function() return index({}, "level") end, function()
            for level = 1, 12 do
                local info = debug.getinfo(level, "fS")
                -- the binding layer's functions and the native ones, not this chunk's own
                if info and info.func and (info.what == "C" or info.source == "=binder") then
                    reached[#reached + 1] = info.func
                end
            end
        end)
        if #reached == 0 then out[#out + 1] = "nothing on the stack" end
        local forged = { 1, "x", {}, true, index, coroutine.create(function() end), Test.Other.New(), Test.Dial.New() }
        for _, f in ipairs(reached) do
            no("ffi in an environment", getfenv(f) and getfenv(f).ffi)
            for _, v in ipairs(forged) do
                local ok, a, b = pcall(f, v, "level")
                if type(a) == "cdata" or type(b) == "cdata" then out[#out + 1] = "a cdata from the stack" end
            end
        end
        -- the lookup's environment changed: reads go on, they use no global
        setfenv(index, {})
        if g.level ~= g.level + 0 then out[#out + 1] = "setfenv changed the reads" end
        -- nothing read is a cdata
        for _, v in ipairs({ g.level, g.on, g.label, g.title, Test.Gauge.port, Test.Gauge.big, Test.Gauge.name,
                             Test.Gauge.on, Test.Gauge.half }) do
            if type(v) == "cdata" then out[#out + 1] = "a cdata read" end
        end
        return table.concat(out, "; ")
    )");
    EXPECT_EQ(Text(r), "");
}

}  // namespace
