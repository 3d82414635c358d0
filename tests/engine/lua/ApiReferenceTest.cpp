// What the bindings tell about themselves: the reference of the classes a script reaches, and the
// errors of calls that fit no form, which name the forms and what was given.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/lua/Api.h"
#include "engine/lua/LuaApi.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/LuaTestText.h"

namespace {

using Engine::Lua::ApiClass;
using Engine::Lua::ApiForm;
using Engine::Lua::ApiMember;
using Engine::Lua::LuaState;
using Engine::Lua::LuaTable;
using LuaTesting::ErrorOf;

// Its members do no work; their signatures matter, as each brings another kind of parameter or
// result to describe: a vector, a tuple, a pointer, an optional.
struct Socket {
    bool Connect(const std::string&, int, bool) { return true; }
    void Send(const std::vector<int>&) {}
    std::tuple<int, std::string> Pair() const { return {1, "a"}; }
    Socket* Peer() { return nullptr; }
    std::optional<double> Rate() const { return 0.5; }
    int port = 0;
    bool open() const { return false; }
};
// Adds nothing of its own, so that the reference has a base class to report.
struct Secure : Socket {};

// A plain Lua C function, whose C++ type tells nothing about its parameters. Its forms have to be
// given as text when it is registered.
int Raw(lua_State*) {
    return 0;
}

// Fills the state with the small API that the tests describe and call. In the chain, Args and Doc
// belong to the member registered just before them, so moving a line changes what it names. Write
// is registered with two callables and so has two forms; the names n and t go to the one with two
// parameters.
void Register(LuaState& s) {
    Engine::Lua::Binder b = s.binder();
    b.Class<Socket>("Net", "Socket")
        .Doc("A connection.")
        .Ctor<>()
        .Ctor<int>()
        .Args({"port"})
        .Method("Connect", &Socket::Connect)
        .Args({"ip", "port", "isReconnect"})
        .Doc("Connects.")
        .Method(
            "Write", [](Socket&, const std::string&) {}, [](Socket&, int, LuaTable) {})
        .Args({"n", "t"})
        .Method("Send", &Socket::Send)
        .Method("Pair", &Socket::Pair)
        .Method("Peer", &Socket::Peer)
        .Method("Rate", &Socket::Rate)
        .Static("Open", [](const std::function<void(int)>&, float) {})
        .Property("port", &Socket::port)
        .Property("open", &Socket::open)
        .Doc("Whether it is open.")
        .Constant("Max", 8)
        .RawStatic("Raw", &Raw, "(string name, integer? count) -> table? | () -> boolean, string");
    // Socket is registered before the class that names it as its base.
    b.Class<Secure>("Net", "Secure").Base<Socket>();
    // The empty module name makes the alias a plain global, Sock, beside Net.Socket.
    b.Alias("", "Sock", "Net", "Socket");
    b.Function("Net", "Ping", [](int) { return std::string(); });
    b.Finish();
}

// Compares the kind as well as the name, as functions, methods, properties and constants share one
// list. The pointer leads into the class's own list, so it must not outlive the reference; null
// means there is no such member.
const ApiMember* Find(const ApiClass& c, ApiMember::Kind kind, const std::string& name) {
    auto it = std::find_if(c.members.begin(), c.members.end(),
                           [&](const ApiMember& m) { return m.kind == kind && m.name == name; });
    return it == c.members.end() ? nullptr : &*it;
}

// Writes a form the way the expected texts do. A string parameter named ip and a boolean result
// give "(string ip) -> boolean"; an unnamed parameter shows its type alone, and a form without
// results has no arrow.
std::string FormText(const ApiForm& f) {
    std::string out = "(";
    for (std::size_t i = 0; i < f.params.size(); ++i)
        out += (i ? ", " : "") + f.params[i].type + (f.params[i].name.empty() ? "" : " " + f.params[i].name);
    out += ")";
    for (std::size_t i = 0; i < f.results.size(); ++i)
        out += (i ? ", " : " -> ") + f.results[i];
    return out;
}

// Takes the answer of Find directly. A null member gives an empty list, so a missing member fails
// the comparison instead of crashing the test.
std::vector<std::string> Forms(const ApiMember* m) {
    std::vector<std::string> out;
    if (m)
        for (const ApiForm& f : m->forms)
            out.push_back(FormText(f));
    return out;
}

using Kind = ApiMember::Kind;
using Texts = std::vector<std::string>;

TEST(ApiReference, ListsEveryMemberWithTheTypesAScriptSees) {
    LuaState s;
    Register(s);
    // The description is built from the Lua state alone, so whatever it reports must have been
    // stored there by the registration.
    Engine::Lua::ApiReference ref = Engine::Lua::DescribeApi(s.L());
    ASSERT_EQ(ref.classes.size(), 2u);
    // Socket was registered first but is listed second, so the order here is not that of
    // registration.
    const ApiClass& sock = ref.classes[1];
    ASSERT_EQ(sock.name, "Net.Socket");
    EXPECT_EQ(sock.doc, "A connection.");
    EXPECT_EQ(sock.otherNames, Texts{"Sock"});
    EXPECT_EQ(ref.classes[0].name, "Net.Secure");
    EXPECT_EQ(ref.classes[0].base, "Net.Socket");

    // Constructors appear as a function called New, with one form for each Ctor and the class
    // itself as the result.
    EXPECT_EQ(Forms(Find(sock, Kind::Function, "New")),
              (Texts{"() -> Net.Socket", "(integer port) -> Net.Socket"}));
    // Members leave the object out; names go to the form of their count.
    EXPECT_EQ(Forms(Find(sock, Kind::Method, "Connect")),
              Texts{"(string ip, integer port, boolean isReconnect) -> boolean"});
    EXPECT_EQ(Find(sock, Kind::Method, "Connect")->doc, "Connects.");
    EXPECT_EQ(Forms(Find(sock, Kind::Method, "Write")), (Texts{"(string)", "(integer n, table t)"}));
    // A vector parameter is shown as an array of its element type.
    EXPECT_EQ(Forms(Find(sock, Kind::Method, "Send")), Texts{"(integer[])"});
    // A tuple becomes several results, not one.
    EXPECT_EQ(Forms(Find(sock, Kind::Method, "Pair")), Texts{"() -> integer, string"});
    // A pointer may be null, so its type gets a question mark, as the optional number below does.
    EXPECT_EQ(Forms(Find(sock, Kind::Method, "Peer")), Texts{"() -> Net.Socket?"});
    EXPECT_EQ(Forms(Find(sock, Kind::Method, "Rate")), Texts{"() -> number?"});
    EXPECT_EQ(Forms(Find(sock, Kind::Function, "Open")), Texts{"(function, number)"});
    // The text given to RawStatic is split at the bar into two forms.
    EXPECT_EQ(Forms(Find(sock, Kind::Function, "Raw")),
              (Texts{"(string name, integer? count) -> table?", "() -> boolean, string"}));
    EXPECT_TRUE(Find(sock, Kind::Function, "Raw")->raw);

    const ApiMember* port = Find(sock, Kind::Property, "port");
    const ApiMember* open = Find(sock, Kind::Property, "open");
    ASSERT_TRUE(port && open);
    EXPECT_EQ(port->type, "integer");
    EXPECT_FALSE(port->writable);  // a data member given alone is read-only
    EXPECT_EQ(open->type, "boolean");
    EXPECT_EQ(open->doc, "Whether it is open.");
    const ApiMember* max = Find(sock, Kind::Constant, "Max");
    ASSERT_TRUE(max);
    EXPECT_EQ(max->value, 8);

    ASSERT_EQ(ref.functions.size(), 1u);
    EXPECT_EQ(ref.functions[0].name, "Net.Ping");
    EXPECT_EQ(Forms(&ref.functions[0]), Texts{"(integer) -> string"});
}

// Connect takes three parameters and has no other form, so a single name fits nowhere. The error
// comes while registering, before any script runs.
TEST(ApiReference, NamesGivenToNoFormOfThatCountAreARegistrationError) {
    LuaState s;
    EXPECT_THROW(s.binder().Class<Socket>("Net", "Socket").Method("Connect", &Socket::Connect).Args({"ip"}),
                 std::logic_error);
}

TEST(ApiReference, AFailedCallNamesTheFormsItTakesAndWhatItWasGiven) {
    LuaState s;
    Register(s);
    // One line of Lua that must fail, and the message it must give without the position in front.
    struct Case {
        const char* code;
        const char* error;
    };
    // The expected side uses the declared types, such as integer, while the given side uses what
    // Lua calls the value, so 1 is shown as a number. The string '1' is not converted for an
    // integer parameter.
    const Case cases[] = {
        // obj:Name(): the object is left out on both sides.
        {"Net.Socket.New():Connect('h', '1')",
         "invalid arguments to method: Net.Socket.Connect\n"
         "expected (string ip, integer port, boolean isReconnect); got (string, string)"},
        // Called without the object: it is shown, so the missing colon is plain.
        {"Net.Socket.Connect('h', 1, true)",
         "invalid arguments to method: Net.Socket.Connect\n"
         "expected (Net.Socket self, string ip, integer port, boolean isReconnect); got (string, number, "
         "boolean)"},
        // One line per form.
        {"Net.Socket.New():Write(true, nil, function() end)",
         "invalid arguments to method: Net.Socket.Write\n"
         "expected (string)\nexpected (integer n, table t); got (boolean, nil, function)"},
        {"Net.Socket.New('x')",
         "invalid arguments to ctor method: Net.Socket.New\nexpected ()\nexpected (integer port); got "
         "(string)"},
        {"Net.Ping({})", "invalid arguments to method: Net.Ping\nexpected (integer); got (table)"},
        {"Net.Socket.Open(Net.Socket.New(), 1)",
         "invalid arguments to method: Net.Socket.Open\nexpected (function, number); got (Net.Socket, "
         "number)"},
        // A bad element names the call and the element type.
        {"Net.Socket.New():Send({1, 'two'})",
         "element 2 of the array has the wrong type\nin method Net.Socket.Send: expected integer; got "
         "string"},
    };
    // The cases share one state, so a failed call must leave it usable for the next. Each piece of
    // code is a single line, hence the fixed position in front of the message.
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf(s, c.code), std::string("(string):1: ") + c.error) << c.code;
}

// The annotations for the language server are plain Lua too: every table exists before a member is
// declared in it, and every name is one Lua takes.
TEST(ApiReference, TheCommittedAnnotationsLoadAsLua) {
    // HOLLIN_DOCS must be defined by the build as a string with the path of the docs folder.
    std::ifstream in(std::string(HOLLIN_DOCS) + "/hollin-api.lua", std::ios::binary);
    ASSERT_TRUE(in) << "docs/hollin-api.lua is missing";
    std::ostringstream text;
    text << in.rdbuf();
    LuaState s;
    // The assertion runs in the same chunk after the annotations, so a file that loads but
    // declares nothing fails too. The line break keeps it apart from a comment that might end the
    // file.
    EXPECT_NO_THROW(
        s.DoString(text.str() + "\nassert(type(UnityEngine.GameObject.SetActive) == 'function')"));
}

}  // namespace
