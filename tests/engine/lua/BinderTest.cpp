/*
 * Exercises the binding layer between C++ and Lua: a test builds a LuaState, registers native
 * classes or defines Lua functions in it, runs chunks and compares the results as text. Counter,
 * Special and Grand form an inheritance chain that most registrations share. Counter's static data
 * lives outside the states, so a change made from one script outlasts its LuaState. The later
 * tests cover argument conversion for a custom type, steps that refer to classes registered
 * elsewhere, and engine objects, which need the player fixture and can be destroyed while Lua
 * still holds them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/lua/LuaApi.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/LuaTestText.h"
#include "engine/lua/SurfaceShape.h"
#include "support/PlayerFixture.h"

namespace {

using Engine::Lua::LuaException;
using Engine::Lua::LuaFunction;
using Engine::Lua::LuaState;
using Engine::Lua::Value;

// The bound class, with one member for each kind of binding under test. A default object has value
// 0, an empty label and a step of 1; the step is private, so the binding reaches it through its
// two accessors.
struct Counter {
    Counter() = default;
    explicit Counter(int start) : value(start) {}
    Counter(const std::string& label, int start) : value(start), label(label) {}

    // Returns the new total rather than the amount added, which lets a script check the stored
    // value from the result alone.
    int Add(int n) { return value += n; }
    int AddTwo(int a, int b) { return value += a + b; }
    std::string Describe(const std::string& prefix) const { return prefix + label; }
    void Fail() { throw std::runtime_error("counter broke"); }
    // Calls back into Lua twice with the same value: 4 with a function that multiplies by ten
    // gives 40 + 40 = 80.
    int Twice(const std::function<int(int)>& f) { return f(value) + f(value); }
    int step() const { return m_step; }
    void SetStep(int s) { m_step = s; }

    // Built on the first call and then shared by every LuaState in the process, so a script that
    // changed its value of 7 would affect the tests after it.
    static Counter* instance() {
        static Counter c(7);
        return &c;
    }
    static inline std::string s_note = "note";

    int value = 0;
    std::string label;

private:
    int m_step = 1;
};

// Starts at 100, so results that come from a Special are easy to tell from those of a Counter
// built with small numbers.
struct Special : Counter {
    Special() : Counter(100) {}
    int Extra() const { return value + 1; }
};

// Binds both classes the way most tests here need them. Two native functions share the Lua name
// Add, to be told apart by their arguments. A property given only a getter is read-only from Lua,
// which is the difference between value and step.
void RegisterCounter(LuaState& s) {
    s.binder()
        .Class<Counter>("Hollin", "Counter")
        .Ctor<>()
        .Ctor<int>()
        .Ctor<const std::string&, int>()
        .Method("Add", &Counter::Add, &Counter::AddTwo)
        .Method("Describe", &Counter::Describe)
        .Method("Fail", &Counter::Fail)
        .Method("Twice", &Counter::Twice)
        .Property("value", &Counter::value)
        .Property("step", &Counter::step, &Counter::SetStep)
        .StaticProperty("instance", &Counter::instance)
        .StaticProperty("note", &Counter::s_note)
        .Constant("Max", 100);
    // Base<Counter>() is what lets scripts use Add, value and Max on a Special; only Extra is
    // registered for the class itself.
    s.binder().Class<Special>("Hollin", "Special").Base<Counter>().Ctor<>().Method("Extra", &Special::Extra);
}

using LuaTesting::ErrorOf;
using LuaTesting::Text;

// Three constructors and two forms of Add are told apart by argument count and type, and a call
// that fits none of them must raise an error naming the full Lua path of the method.
TEST(Binder, ConstructorsAndMethodsPickTheirOverloadByCountAndType) {
    LuaState s;
    RegisterCounter(s);
    auto r = s.DoString(R"(
        local a = Hollin.Counter.New()
        local b = Hollin.Counter.New(5)
        local c = Hollin.Counter.New("c:", 1)
        return a:Add(2), b:Add(1, 2), c:Describe("label "), Hollin.Counter.Add(b, 10)
    )");
    EXPECT_EQ(Text(r, 0), "2");
    // Two arguments select AddTwo: 5 + 1 + 2 = 8.
    EXPECT_EQ(Text(r, 1), "8");
    EXPECT_EQ(Text(r, 2), "label c:");
    // The dot call passes b as an explicit first argument. Lua evaluates the returned expressions
    // from left to right, so b already holds 8 and the result is 18.
    EXPECT_EQ(Text(r, 3), "18");

    struct Case {
        const char* code;
        const char* message;
    };
    // Strings are not coerced: '1' is refused although plain Lua arithmetic would accept it. A
    // table in place of the object is refused as well. 1e300 has the right type, so it gets past
    // the choice of overload and fails on its range, with a different message.
    const Case cases[] = {
        {"Hollin.Counter.New(true)", "invalid arguments to ctor method: Hollin.Counter.New"},
        {"Hollin.Counter.New(1, 2)", "invalid arguments to ctor method: Hollin.Counter.New"},
        {"Hollin.Counter.New():Add('1')", "invalid arguments to method: Hollin.Counter.Add"},
        {"Hollin.Counter.New():Add(1, 2, 3)", "invalid arguments to method: Hollin.Counter.Add"},
        {"Hollin.Counter.Add({}, 1)", "invalid arguments to method: Hollin.Counter.Add"},
        {"Hollin.Counter.New():Add(1e300)", "number 1e+300 does not fit the integer argument"},
    };
    for (const auto& c : cases) {
        EXPECT_NE(ErrorOf(s, c.code).find(c.message), std::string::npos)
            << c.code << ": " << ErrorOf(s, c.code);
    }
}

TEST(Binder, ARestParameterTakesEveryArgumentAfterTheFixedOnes) {
    LuaState s;
    // Writes the number of rest arguments, then each of them, then the counter's value, with the
    // separator between. The empty variant state stands for nil and is tested first, so that nil
    // gets a text of its own.
    auto describe = [](Counter& c, const std::string& sep, Engine::Lua::Rest rest) {
        std::string out = std::to_string(rest.values.size());
        for (const Value& v : rest.values)
            out += sep + (std::holds_alternative<std::monostate>(v) ? "nil" : Text({v}));
        return out + sep + std::to_string(c.value);
    };
    s.binder()
        .Class<Counter>("Hollin", "Counter")
        .Ctor<int>()
        // The exact count is chosen before the form that takes the rest.
        .Method(
            "Join", [](Counter&, int n) { return "one number " + std::to_string(n); }, describe);
    auto r = s.DoString(R"(
        local c = Hollin.Counter.New(7)
        return c:Join(5), c:Join(","), c:Join("|", 1, nil, "x", true), c:Join(",", nil)
    )");
    EXPECT_EQ(Text(r, 0), "one number 5");
    // With no argument after the separator the rest is empty, not an error: "0", the separator,
    // then the value 7.
    EXPECT_EQ(Text(r, 1), "0,7");
    EXPECT_EQ(Text(r, 2), "4|1|nil|x|true|7");
    // A trailing nil that was written out counts as an argument, so the rest has one element here
    // and none in the second call.
    EXPECT_EQ(Text(r, 3), "1,nil,7");
    // The fixed parameters are checked as ever.
    EXPECT_NE(ErrorOf(s, "Hollin.Counter.New(1):Join({}, 1)")
                  .find("invalid arguments to method: Hollin.Counter.Join"),
              std::string::npos);
    // A rest parameter may be empty but the fixed one before it may not, so a call with no
    // arguments fits neither form.
    EXPECT_NE(
        ErrorOf(s, "Hollin.Counter.New(1):Join()").find("invalid arguments to method: Hollin.Counter.Join"),
        std::string::npos);
}

// The argument count picks the way to fail: none throws a C++ exception, one or more raises a Lua
// error. luaL_error does not return; the return statement only satisfies the signature.
int ThrowingRaw(lua_State* L) {
    if (lua_gettop(L) == 0) throw std::runtime_error("raw function broke");
    return luaL_error(L, "a Lua error of its own");
}

TEST(Binder, RawFunctionsRunUnderTheGuard) {
    LuaState s;
    s.binder().Library("Hollin", "Raw").RawStatic("Call", &ThrowingRaw);
    // Lua passes the called object to __call as the first argument, so the function sees two
    // arguments for New()(1) and takes the Lua error path.
    s.binder().Class<Counter>("Hollin", "Counter").Ctor<>().RawMeta("__call", &ThrowingRaw);
    // A C++ exception becomes a Lua error with its text; a Lua error passes through as it was.
    EXPECT_NE(ErrorOf(s, "Hollin.Raw.Call()").find("raw function broke"), std::string::npos);
    EXPECT_NE(ErrorOf(s, "Hollin.Raw.Call(1)").find("a Lua error of its own"), std::string::npos);
    EXPECT_NE(ErrorOf(s, "Hollin.Counter.New()(1)").find("a Lua error of its own"), std::string::npos);
    // pcall passes no arguments on, so this takes the throwing path and shows that a script can
    // catch a native exception like its own errors.
    auto r = s.DoString("local ok, e = pcall(Hollin.Raw.Call) return ok, e");
    EXPECT_EQ(Text(r, 0), "false");
    EXPECT_NE(Text(r, 1).find("raw function broke"), std::string::npos);
}

// Covers reading and writing through the bound members, and the separate messages for a read-only
// property, a value of the wrong type and a name that does not exist.
TEST(Binder, PropertiesStaticsAndConstants) {
    LuaState s;
    RegisterCounter(s);
    auto r = s.DoString(R"(
        local c = Hollin.Counter.New(3)
        c.step = 9
        Hollin.Counter.note = "changed"
        return c.value, c.step, Hollin.Counter.instance.value, Hollin.Counter.Max, Hollin.Counter.note,
               c.nothing
    )");
    EXPECT_EQ(Text(r, 0), "3");
    EXPECT_EQ(Text(r, 1), "9");
    EXPECT_EQ(Text(r, 2), "7");
    EXPECT_EQ(Text(r, 3), "100");
    // Read from C++ rather than from Lua, to show that the assignment in the script reached the
    // native variable itself.
    EXPECT_EQ(Counter::s_note, "changed");
    // Reading an unknown member gives nil without an error, while writing one, as checked further
    // down, raises.
    EXPECT_EQ(Text(r, 5), "nil");

    EXPECT_NE(ErrorOf(s, "Hollin.Counter.Max = 5").find("property Max of Hollin.Counter is read-only"),
              std::string::npos);
    EXPECT_NE(ErrorOf(s, "Hollin.Counter.New().value = 5").find("read-only"), std::string::npos);
    EXPECT_NE(
        ErrorOf(s, "Hollin.Counter.New().step = 'x'").find("invalid value for property: Hollin.Counter.step"),
        std::string::npos);
    EXPECT_NE(ErrorOf(s, "Hollin.Counter.New().other = 1").find("does not exist in Hollin.Counter"),
              std::string::npos);
    // The refused assignment above must leave the constant as it was, both on the class and
    // through the derived one.
    EXPECT_EQ(Text(s.DoString("return Hollin.Counter.Max")), "100");
    EXPECT_EQ(Text(s.DoString("return Hollin.Special.Max")), "100");
}

TEST(Binder, DerivedClassesReachTheirBaseMembers) {
    LuaState s;
    RegisterCounter(s);
    auto r = s.DoString(R"(
        local x = Hollin.Special.New()
        x:Add(1)
        return x:Extra(), x.value, Hollin.Special.Max, tostring(x):match("^Hollin.Special") ~= nil
    )");
    // The object starts at 100, Add(1) stores 101, and Extra returns one more without storing it,
    // so value still reads 101 afterwards.
    EXPECT_EQ(Text(r, 0), "102");
    EXPECT_EQ(Text(r, 1), "101");
    EXPECT_EQ(Text(r, 2), "100");
    EXPECT_EQ(Text(r, 3), "true");
}

TEST(Binder, NativeExceptionsBecomeLuaErrorsAndLuaErrorsCarryTheirTraceback) {
    LuaState s;
    RegisterCounter(s);
    auto r = s.DoString(R"(
        local ok, err = pcall(function() Hollin.Counter.New():Fail() end)
        return ok, err
    )");
    EXPECT_EQ(Text(r, 0), "false");
    EXPECT_NE(Text(r, 1).find("counter broke"), std::string::npos);

    // The function is defined in one chunk and called from C++ later, so the error arises in a
    // call with no pcall around it and has to surface as a LuaException.
    s.DoString("function Explode() local t = nil; return t.field end");
    try {
        s.CallFunction("Explode");
        FAIL() << "no exception";
    } catch (const LuaException& e) {
        EXPECT_NE(std::string(e.what()).find("attempt to index"), std::string::npos);
        EXPECT_NE(e.traceback().find("stack traceback"), std::string::npos);
        // The traceback names the chunk that defined the function and its line, not the place of
        // the native call.
        EXPECT_NE(e.traceback().find("(string):1"), std::string::npos);
    }
    // The state goes on working after both.
    EXPECT_EQ(Text(s.DoString("return 1 + 1")), "2");
}

TEST(Binder, LuaFunctionsBecomeNativeCallbacks) {
    LuaState s;
    RegisterCounter(s);
    auto r = s.DoString("local c = Hollin.Counter.New(4) return c:Twice(function(v) return v * 10 end)");
    EXPECT_EQ(Text(r), "80");

    auto fn = s.DoString("return function(x) return x * 2 end");
    // std::get throws if the chunk returned anything but a function, so a wrong result fails here
    // and not inside Invoke.
    auto handle = std::get<LuaFunction>(fn[0]);
    EXPECT_EQ(handle.Invoke<int>(21), 42);
    // The handle outlives the state on purpose. After Dispose it must report itself invalid and
    // throw when invoked, instead of reaching into a state that is gone.
    s.Dispose();
    EXPECT_FALSE(handle.valid());
    EXPECT_THROW(handle.Invoke<int>(1), LuaException);
}

TEST(Binder, DroppedHandlesAreReleasedAtTheNextCollect) {
    LuaState s;
    // newproxy(true) gives a userdata with its own metatable, because Lua 5.1 does not run __gc
    // for tables. The closure keeps p as an upvalue, so p can be finalized only once nothing
    // refers to the function.
    s.DoString(R"(
        collected = false
        local p = newproxy(true)
        getmetatable(p).__gc = function() collected = true end
        keep = function() return p end
    )");
    auto fn = s.GetFunction("keep");
    ASSERT_TRUE(fn);
    s.DoString("keep = nil");
    // Dropping the handle only marks its Lua reference for release. The collections that follow
    // must therefore still find the function alive; Collect is the step that lets go of it.
    fn.reset();
    s.FullGC();
    s.FullGC();
    EXPECT_EQ(Text(s.DoString("return collected")), "false");  // still referenced until Collect
    s.Collect();
    s.FullGC();
    s.FullGC();
    EXPECT_EQ(Text(s.DoString("return collected")), "true");
}

TEST(Binder, DottedLookupReportsAMissAndCallsWithNativeArguments) {
    LuaState s;
    std::vector<std::string> misses;
    s.SetMissReporter([&](const std::string& m) { misses.push_back(m); });
    EXPECT_FALSE(s.CallFunction("Main.Init").has_value());
    // The false argument turns the report off, which is why Quiet.Call is absent from the list
    // compared at the end.
    EXPECT_FALSE(s.GetFunction("Quiet.Call", false).has_value());
    s.DoString("Main = { Sub = { Join = function(a, b, c) return a .. b, c end } }");
    auto r = s.CallFunction("Main.Sub.Join", "x", std::string("y"), 3);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(Text(*r, 0), "xy");
    EXPECT_EQ(Text(*r, 1), "3");
    // Join is a function, so the path cannot be followed past it; that counts as a miss and not as
    // an error.
    EXPECT_FALSE(s.CallFunction("Main.Sub.Join.Deeper").has_value());
    // A lookup through a metamethod that raises is a miss, not a crash.
    s.DoString("Strict = setmetatable({}, { __index = function() error('strict') end })");
    EXPECT_FALSE(s.GetFunction("Strict.Anything").has_value());
    // Comparing the whole list also proves that the successful call and the quiet lookup reported
    // nothing.
    EXPECT_EQ(misses, (std::vector<std::string>{"Lua function Main.Init not exists",
                                                "Lua function Main.Sub.Join.Deeper not exists",
                                                "Lua function Strict.Anything not exists"}));
}

// A message stream, as the codec keeps it: a buffer larger than its content.
struct FakeStream {
    std::vector<std::uint8_t> buffer;
    // The number of valid bytes at the front of the buffer; those after it are leftovers that must
    // not reach Lua.
    int Length = 0;
};

}  // namespace

// A specialization has to stand in a namespace that encloses Engine::Lua, so the anonymous
// namespace is closed before it and opened again after.
template <>
struct Engine::Lua::Traits<FakeStream> {
    static void Push(lua_State* L, const FakeStream& s) {
        // Clamps the length to the buffer: a negative Length becomes 0 before the cast, which
        // would otherwise make it huge, and one beyond the buffer becomes the buffer's size. Here
        // 4 of 6 bytes are pushed.
        std::size_t n =
            std::min<std::size_t>(static_cast<std::size_t>(std::max(s.Length, 0)), s.buffer.size());
        Traits<ByteView>::Push(L, {s.buffer.data(), n});
    }
};
template <>
struct Engine::Lua::IsSpecial<FakeStream> : std::true_type {};

namespace {

TEST(Binder, AStreamArgumentArrivesAsTheStringOfItsContent) {
    LuaState s;
    s.DoString("function Measure(data) return #data, data end");
    // The zero byte in the middle and the two bytes past Length show that neither a terminator nor
    // the buffer's size decides where the string ends.
    FakeStream stream{{'a', 'b', '\0', 'd', 'x', 'x'}, 4};
    auto r = s.CallFunction("Measure", stream);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(Text(*r, 0), "4");
    EXPECT_EQ(Text(*r, 1), std::string("ab\0d", 4));
}

struct Grand : Special {
    int Deep() const { return value * 2; }
};

// The steps of one binding, each registering one piece.
void BindCounter(Engine::Lua::Binder& b) {
    b.Class<Counter>("Hollin", "Counter")
        .Ctor<int>()
        .Method("Add", &Counter::Add)
        .Property("value", &Counter::value)
        .Property("step", &Counter::step, &Counter::SetStep)
        .StaticProperty("instance", &Counter::instance)
        .Constant("Max", 100);
}
void BindSpecial(Engine::Lua::Binder& b) {
    b.Class<Special>("Hollin", "Special").Base<Counter>().Ctor<>().Method("Extra", &Special::Extra);
}
void BindGrand(Engine::Lua::Binder& b) {
    b.Class<Grand>("Hollin", "Grand").Base<Special>().Ctor<>().Method("Deep", &Grand::Deep);
}
// A second step for the base class, after or before its derived classes.
void BindCounterMore(Engine::Lua::Binder& b) {
    // Registering under a name already in use adds to that class instead of replacing it, so Add
    // and Describe both end up on Counter.
    b.Class<Counter>("Hollin", "Counter").Method("Describe", &Counter::Describe);
}
void BindSecondName(Engine::Lua::Binder& b) {
    // The target is given by name only, so this step can run before Grand exists; the name is
    // resolved by Finish at the latest.
    b.Alias("Hollin", "Nickname", "Hollin", "Grand");
}

TEST(BindingOrder, EveryOrderOfTheStepsGivesTheSameClasses) {
    std::vector<Engine::Lua::Registration> steps = {&BindCounter, &BindCounterMore, &BindGrand,
                                                    &BindSecondName, &BindSpecial};
    std::string first;
    int orders = 0;
    do {
        LuaState s;
        Engine::Lua::Binder b = s.binder();
        for (Engine::Lua::Registration step : steps)
            step(b);
        b.Finish();
        // Each order works the same: inherited members, statics and constants through the chain, the
        // base's later step included, and the second name.
        auto r = s.DoString(R"(
            local g = Hollin.Nickname.New()
            g.step = 3
            return g:Add(1), g:Extra(), g:Deep(), g.value, g.step, g:Describe("d"), Hollin.Grand.Max,
                   Hollin.Grand.instance.value, tostring(g):match("^Hollin.Grand") ~= nil,
                   Hollin.Special.New():Describe("s")
        )");
        // Grand starts at 100 through Special. Add(1) gives 101, Extra 102 and Deep 202. The label
        // is empty, so Describe returns its prefix alone.
        const char* expected[] = {"101", "102", "202", "101", "3", "d", "100", "7", "true", "s"};
        // Stops the test on a wrong count, since the loop below indexes expected by the number of
        // results.
        ASSERT_EQ(r.size(), std::size(expected));
        for (std::size_t i = 0; i < r.size(); ++i)
            EXPECT_EQ(Text(r, i), expected[i]) << "result " << i + 1;
        // An inherited method is the base's own function, with its text.
        EXPECT_EQ(ErrorOf(s, "Hollin.Grand.New():Add('x')"),
                  "(string):1: invalid arguments to method: Hollin.Counter.Add\n"
                  "expected (integer); got (string)");
        // And everything the scripts can reach is the same as in the first order.
        std::string shape = LuaTesting::SurfaceShape::Of(s);
        // The first shape becomes the reference, so the first pass compares it with itself.
        if (first.empty()) first = shape;
        EXPECT_EQ(LuaTesting::SurfaceShape::FirstDifference(first, shape), "") << "order " << orders;
        ++orders;
    } while (std::next_permutation(steps.begin(), steps.end()) && !::testing::Test::HasFailure());
}

struct Orphan {};
struct OrphanChild : Orphan {};

TEST(BindingOrder, WhatNeverArrivesIsAnErrorWhenTheBindingFinishes) {
    struct Case {
        Engine::Lua::Registration step;
        const char* error;
    };
    // Each step refers to something that nobody registers. An unregistered base has no Lua name,
    // so the message gives its C++ type instead.
    const Case cases[] = {
        {[](Engine::Lua::Binder& b) { b.Class<OrphanChild>("Hollin", "OrphanChild").Base<Orphan>(); },
         "cannot bind Hollin.OrphanChild: its base class (anonymous namespace)::Orphan was never registered"},
        {[](Engine::Lua::Binder& b) { b.Alias("Hollin", "Nickname", "Hollin", "Nobody"); },
         "cannot bind Hollin.Nickname: Hollin.Nobody, which it is a second name of, was never registered"},
    };
    for (const Case& c : cases) {
        LuaState s;
        Engine::Lua::Binder b = s.binder();
        // Runs outside the try block: the step itself must accept the open reference, and only
        // Finish may complain.
        c.step(b);
        try {
            b.Finish();
            ADD_FAILURE() << "no error: " << c.error;
        } catch (const std::logic_error& e) {
            EXPECT_EQ(std::string(e.what()), c.error);
        }
    }
}

class EngineObjects : public Testing::PlayerTest {};

TEST_F(EngineObjects, OneUserdataPerObjectAndDestroyedObjectsReadAsNil) {
    LuaState s;
    s.binder()
        .Class<Engine::GameObject>("UnityEngine", "GameObject")
        .Property("name", [](const Engine::GameObject& g) { return g.name(); });
    Engine::GameObject* go = Engine::GameObject::Create("hero");
    // Stays usable after the object is destroyed, when the raw pointer go no longer is, and serves
    // for the last push.
    Engine::Ref<Engine::GameObject> ref(go);
    s.DoString("function Keep(a, b) kept = a; return rawequal(a, b), tostring(a), a.name end");
    // Both arguments are the same object. rawequal ignores __eq, so true means that both pushes
    // gave the very same userdata.
    auto r = s.CallFunction("Keep", go, go);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(Text(*r, 0), "true");
    EXPECT_EQ(Text(*r, 1), "hero (UnityEngine.GameObject)");
    EXPECT_EQ(Text(*r, 2), "hero");

    Engine::Object::DestroyImmediate(go);
    // kept is still a userdata here, and Lua does not call __eq for operands of different types,
    // so the script fetches the metamethod and calls it directly. pcall comes last and adds two
    // results, the status and the message.
    auto after = s.DoString(R"(
        local eq = getmetatable(kept).__eq
        return eq(kept, nil), tostring(kept), pcall(function() return kept.name end)
    )");
    EXPECT_EQ(Text(after, 0), "true");
    EXPECT_EQ(Text(after, 1), "null");
    EXPECT_EQ(Text(after, 2), "false");
    EXPECT_NE(Text(after, 3).find("has been destroyed"), std::string::npos);
    // Pushing a destroyed object gives nil.
    s.DoString("function Store(a) kept = a end");
    s.CallFunction("Store", ref);
    // The plain comparison is enough this time, because Store received a real nil.
    EXPECT_EQ(Text(s.DoString("return kept == nil")), "true");
}

}  // namespace
