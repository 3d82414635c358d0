// Every native function Lua calls reports a native failure as a Lua error with the failure's text, and
// leaves the state working.
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/lua/LuaApi.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/LuaTestText.h"

namespace {

using Engine::Lua::LuaState;
using LuaTesting::Text;

// The throwing paths sit beside working ones, so one type serves both the failure cases and the
// closing check that the state still works.
struct Gadget {
    int size = 1;
    void Fail() { throw std::runtime_error("gadget broke"); }
    int Grow(int by) { return size += by; }
    // The check comes before the assignment, so a refused value leaves the old size in place.
    void SetSize(int s) {
        if (s < 0) throw std::invalid_argument("a size is never negative");
        size = s;
    }
    // SetUp names no ToString; the expected "gadget 5" shows that tostring reaches it through the
    // binding of the class. A size of 13 is the one that throws.
    std::string ToString() const {
        if (size == 13) throw std::runtime_error("no text for 13");
        return "gadget " + std::to_string(size);
    }
};

int RawThrow(lua_State*) {
    throw std::runtime_error("raw function broke");
}

// luaL_error does not return: it raises an error prefixed with the position of the calling Lua
// code, which is why this case expects "(string):1:" and RawThrow's does not.
int RawError(lua_State* L) {
    return luaL_error(L, "a Lua error of its own");
}

class Guards : public ::testing::Test {
protected:
    void SetUp() override {
        scripts[LuaState::kBootstrapName] = std::string(LuaState::BootstrapSource());
        // The ESC, L, J opening is the header of LuaJIT bytecode, so this entry stands for a
        // compiled chunk.
        scripts["Compiled"] = std::string("\033LJ\002compiled");
        // The reader has three outcomes: a throw, nullopt for an unknown name, or the bytes.
        // require('Broken.Reader') arrives here with a slash in place of the dot.
        state.SetReader([this](const std::string& name) -> std::optional<std::vector<std::uint8_t>> {
            if (name == "Broken/Reader") throw std::runtime_error("reader broke");
            auto it = scripts.find(name);
            if (it == scripts.end()) return std::nullopt;
            return std::vector<std::uint8_t>(it->second.begin(), it->second.end());
        });
        state.SetPrinter([](const std::string& line) {
            if (line == "boom") throw std::runtime_error("printer broke");
        });
        state.Start();
        state.binder()
            .Class<Gadget>("Hollin", "Gadget")
            .Ctor<>()
            .Method("Fail", &Gadget::Fail)
            .Method("Grow", &Gadget::Grow)
            .Property("size", &Gadget::size, &Gadget::SetSize)
            .RawStatic("RawThrow", &RawThrow)
            .RawStatic("RawError", &RawError);
    }

    // Declared before the state, so it is destroyed after it: the reader held by the state looks
    // names up in this map.
    std::map<std::string, std::string> scripts;
    LuaState state;
};

TEST_F(Guards, ANativeFailureIsTheLuaErrorOfTheCall) {
    struct Case {
        const char* code;
        const char* error;
    };
    const Case cases[] = {
        {"Hollin.Gadget.New():Fail()", "(string):1: gadget broke"},
        {"Hollin.Gadget.New():Grow('x')",
         "(string):1: invalid arguments to method: Hollin.Gadget.Grow\nexpected (integer); got (string)"},
        {"Hollin.Gadget.New(1)",
         "(string):1: invalid arguments to ctor method: Hollin.Gadget.New\nexpected (); got (number)"},
        // A property is set by the binder's own lookup code, whose place comes first.
        {"Hollin.Gadget.New().size = -1", "binder:21: a size is never negative"},
        {"Hollin.Gadget.New().size = 'x'",
         "binder:21: invalid value for property: Hollin.Gadget.size\nexpected (integer); got (string)"},
        {"Hollin.Gadget.RawThrow()", "raw function broke"},
        {"Hollin.Gadget.RawError()", "(string):1: a Lua error of its own"},
        {"local g = Hollin.Gadget.New() g.size = 13 tostring(g)", "no text for 13"},
        {"print('boom')", "printer broke"},
        {"require('Broken.Reader')", "error loading module 'Broken.Reader': reader broke"},
        {"require('Compiled')",
         "error loading module 'Compiled':\n\tCompiled: precompiled chunks are not accepted, only Lua "
         "source"},
    };
    for (const Case& c : cases) {
        auto r =
            state.DoString(std::string("local ok, e = pcall(function() ") + c.code + " end) return ok, e");
        EXPECT_EQ(Text(r, 0), "false") << c.code;
        EXPECT_EQ(Text(r, 1), c.error) << c.code;
    }
    // A value left on the Lua stack by a failed call would show here.
    EXPECT_EQ(state.GetTop(), 0);
    // The results are evaluated left to right: Grow makes 4 into 5, then tostring sees 5.
    auto r = state.DoString(
        "local g = Hollin.Gadget.New() g.size = 4 print('fine') return g:Grow(1), tostring(g)");
    EXPECT_EQ(Text(r, 0), "5");
    EXPECT_EQ(Text(r, 1), "gadget 5");
}

}  // namespace
