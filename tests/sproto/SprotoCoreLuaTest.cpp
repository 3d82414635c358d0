/*
 * Holds the Lua module sproto.core to the C++ codec: one value is written as a Lua expression and
 * again as an SpObject, and the bytes from both sides must be equal. The fixture loads three
 * schemas into Lua globals, and the tests run chunks of Lua on them, passing byte strings across
 * by global name. The rpc test takes a native SpRpc through the same steps as the Lua one, because
 * requests and dispatches leave sessions behind that later calls depend on. The remaining tests
 * feed in bad schemas, values and bytes, which must raise a Lua error and leave the state usable.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "SprotoTestSupport.h"
#include "engine/core/Debug.h"
#include "engine/lua/LuaApi.h"
#include "sproto/SpCodec.h"
#include "sproto/SpPacker.h"
#include "sproto/SpRpc.h"
#include "sproto/SpTypeManager.h"
#include "sproto/lua/SprotoCore_lua.h"
#include "support/RawLuaTest.h"

namespace {

using SprotoTest::Content;

// The tests lean on the shape of this schema. The gap between tags 7 and 12 in All forces a skip
// entry, Node can nest without end, and push sits here rather than in kC2S because the host schema
// is where an incoming request is looked up.
const char* kBase = R"(.package {
    type 0 : integer
    session 1 : integer
}
.Phone {
    number 0 : string
    type 1 : integer
}
.Person {
    name 0 : string
    id 1 : integer
    email 2 : string
    phone 3 : *Phone
}
.AddressBook {
    person 0 : *Person
}
.All {
    i 0 : integer
    b 1 : boolean
    s 2 : string
    raw 3 : bytes
    ints 4 : *integer
    flags 5 : *boolean
    names 6 : *string
    one 7 : Person
    far 12 : integer
    blobs 13 : *bytes
}
.Node {
    value 0 : integer
    next 1 : Node
}
push 3 {
    request {
        text 0 : string
    }
    response {
        ok 0 : boolean
    }
}
)";

// The requests the client sends. ping has neither a request nor a response block, so its lookup
// gives nil for both types and its envelope is a header alone.
const char* kC2S = R"(sayhello 1 {
    request {
        what 0 : string
    }
    response {
        error_code 0 : integer
        msg 1 : string
    }
}
ping 2 {}
)";

// Syntax for the extended dialect. integer(2) travels as the number times 10^2, so 1.25 is sent as
// 125, and *Item(id) is a list on the wire that decodes to a table keyed by each item's id.
const char* kExtended = R"(# prices and places
.Item {
    id 0 : integer
    name 1 : string
    price 2 : integer(2)
    weight 3 : double
    tags 4 : *double
    rates 5 : *integer(3)
    blob 6 : binary
}
.Shop {
    items 0 : *Item(id)
    best 1 : Item
    Inner {
        note 0 : string
    }
    inner 2 : Inner
}
)";

// One Lua state with sproto.core as the global `core`, the schemas as `base`, `c2s`, `ext`, and a
// deep comparison `same(a, b)`.
class SprotoCoreLua : public Testing::RawLuaTest {
protected:
    void SetUp() override {
        Engine::Debug::SetConsoleOutput(false);
        RawLuaTest::SetUp();
        Open("core", luaopen_sproto_core, "sproto.core");
        // The schema texts go in as Lua globals instead of being pasted into the chunk, so their
        // quotes and newlines need no escaping.
        SetString("BASE", kBase);
        SetString("C2S", kC2S);
        SetString("EXT", kExtended);
        Run(R"(
            base = core.load(BASE)
            c2s = core.load(C2S)
            ext = core.load(EXT, "extended")
        )");
    }

    // Copies by range, so zero bytes inside the data stay part of the string.
    static std::string Str(const std::vector<uint8_t>& bytes) {
        return std::string(bytes.begin(), bytes.end());
    }
    // The reference bytes. 64 is only the size the stream starts with: the address book case takes
    // 190 bytes. A failed encode marks the test as failed but does not stop it, so the comparison
    // after it still runs.
    static std::string Native(SpTypeManager& m, const char* type, const SpObject& value) {
        SpStream out(64);
        EXPECT_TRUE(m.Codec().Encode(type, &value, &out)) << type;
        return Str(Content(out));
    }
};

// The list alternates keys and values: {"id", 7, "name", "pen"} is a table with two members.
SpObjectPtr Obj(std::initializer_list<SpArg> kv) {
    return std::make_shared<SpObject>(ArgType::Table, kv);
}
// Here each item is an element, unlike Obj, where items pair up.
SpObjectPtr Arr(std::initializer_list<SpArg> items) {
    return std::make_shared<SpObject>(ArgType::Array, items);
}

TEST_F(SprotoCoreLua, EncodesTheBytesOfTheNativeCodec) {
    auto base = SpTypeManager::Import(kBase);
    auto ext = SpTypeManager::Import(kExtended, SpSchemaDialect::Extended);
    // Must stay in step with the Lua text of the first case: person(1) has id 1000 + 37 = 1037 and
    // a first phone of type 1 % 3 = 1.
    auto person = [](int i) {
        return Obj(
            {"name", "Person " + std::to_string(i), "id", 1000 + i * 37, "email", "p@example.com", "phone",
             Arr({Obj({"number", "555-0100", "type", i % 3}), Obj({"number", "555-0199", "type", 1})})});
    };
    // The schema pointer does not own anything; base and ext above keep the type managers alive
    // while the cases run.
    struct Case {
        const char* what;
        const char* lua;  // the value as a Lua expression
        SpTypeManager* schema;
        const char* type;
        SpObjectPtr native;
    };
    // An inline integer n is stored as (n + 1) * 2 in a 16-bit entry: 32766 gives 65534, which
    // fits, while 32767 gives 65536 and has to move to a data part. An integer array has one width
    // for its elements, so 2^40 makes the 1 beside it 8 bytes wide too. In Lua 2^40 is a float,
    // accepted because it has no fraction.
    const Case cases[] = {
        {"address book", R"({person = {
            {name = "Person 0", id = 1000, email = "p@example.com",
             phone = {{number = "555-0100", type = 0}, {number = "555-0199", type = 1}}},
            {name = "Person 1", id = 1037, email = "p@example.com",
             phone = {{number = "555-0100", type = 1}, {number = "555-0199", type = 1}}}}})",
         base.get(), "AddressBook", Obj({"person", Arr({person(0), person(1)})})},
        // Inline values stop at 0x7FFE; negative, larger and 64-bit integers are data parts; tags 8 to 11
        // are skipped; a bytes field takes a string.
        {"scalars and skips", R"({i = 32766, b = false, s = "", raw = "\0\255", far = -1})", base.get(),
         "All", Obj({"i", 32766, "b", false, "s", "", "raw", SpBytes{0, 255}, "far", -1})},
        {"past inline", R"({i = 32767, far = 5000000000})", base.get(), "All",
         Obj({"i", 32767, "far", int64_t{5000000000}})},
        {"arrays narrow and wide", R"({ints = {1, -2, 3}, flags = {true, false}, names = {"a", ""},
            blobs = {"\1"}, one = {name = "x", phone = {}}})",
         base.get(), "All",
         Obj({"ints", Arr({1, -2, 3}), "flags", Arr({true, false}), "names", Arr({"a", ""}), "blobs",
              Arr({SpBytes{1}}), "one", Obj({"name", "x", "phone", Arr({})})})},
        {"wide integer array", R"({ints = {1, 2^40}, far = 2^31})", base.get(), "All",
         Obj({"ints", Arr({1, int64_t{1} << 40}), "far", int64_t{1} << 31})},
        {"empty arrays", R"({ints = {}, flags = {}, names = {}})", base.get(), "All",
         Obj({"ints", Arr({}), "flags", Arr({}), "names", Arr({})})},
        // Decimals scale at the number's shortest spelling (1.005 -> 101); small ones are inline.
        {"extended kinds", R"({items = {{id = 7, name = "pen", price = 1.005, weight = 0.25, tags = {1.5, -2},
             rates = {0.001, 2.5}, blob = "\0\1"}, {id = 9, price = -3, weight = 1e300}},
             best = {id = 1, price = 400000}, inner = {note = "n"}})",
         ext.get(), "Shop",
         Obj({"items",
              Arr({Obj({"id", 7, "name", "pen", "price", 1.005, "weight", 0.25, "tags", Arr({1.5, -2.0}),
                        "rates", Arr({0.001, 2.5}), "blob", SpBytes{0, 1}}),
                   Obj({"id", 9, "price", -3, "weight", 1e300})}),
              "best", Obj({"id", 1, "price", 400000}), "inner", Obj({"note", "n"})})},
    };
    for (const Case& c : cases) {
        // v, bytes and packed are globals on purpose: each Run is a chunk of its own, and a local
        // would be gone in the next one.
        Run(std::string("v = ") + c.lua);
        const std::string schema = c.schema == base.get() ? "base" : "ext";
        Run("bytes = " + schema + ":encode('" + c.type + "', v)");
        const std::string native = Native(*c.schema, c.type, *c.native);
        EXPECT_EQ(GetString("bytes"), native) << c.what;
        // The packed form is the packer's, and both decode back to the table.
        SpStream in(std::vector<uint8_t>(native.begin(), native.end()), 0, static_cast<int>(native.size()),
                    static_cast<int>(native.size()));
        Run("packed = " + schema + ":pencode('" + c.type + "', v)");
        EXPECT_EQ(GetString("packed"), Str(Content(*SpPacker::Pack(&in)))) << c.what;
        // Packing works on groups of 8 bytes and fills the last one with zeros, so unpacking may
        // return more than was packed. Only the first #bytes bytes are compared.
        Run("assert(core.pack(bytes) == packed) assert(core.unpack(packed):sub(1, #bytes) == bytes)");
        // decode's second result is the one-based position after the record, so a record that
        // fills the string ends at #bytes + 1.
        Run("local back, next = " + schema + ":decode('" + c.type + "', bytes) assert(next == #bytes + 1)");
    }
}

TEST_F(SprotoCoreLua, DecodesBackToTheTable) {
    // The map cases are keyed 7 and 8 to match the ids inside the records, since decoding builds
    // the keys from those ids. In the last part the first Phone takes 9 bytes (count 2, entry 2,
    // length 4, text 1), so at is 10; the second takes 6, so stop is 16.
    Run(R"(
        local cases = {
            {base, "All", {i = 0, b = true, s = "text", raw = "\0\1\2", ints = {0, -1, 2^40}, flags = {false},
                           names = {"x"}, far = 123456, blobs = {"", "\255"},
                           one = {name = "n", id = 1, phone = {{number = "1"}}}}},
            {base, "All", {}},
            {ext, "Shop", {items = {[7] = {id = 7, price = 1.25, weight = -0.5, tags = {}, rates = {1.001}},
                                   [8] = {id = 8, name = "x", blob = "\0"}},
                           inner = {note = ""}}},
        }
        for i, c in ipairs(cases) do
            local schema, type, value = c[1], c[2], c[3]
            local back = schema:decode(type, schema:encode(type, value))
            assert(same(back, value), "case " .. i)
            assert(same(schema:pdecode(type, schema:pencode(type, value)), value), "packed case " .. i)
        end
        -- A map given as a sequence decodes keyed by each record's key; a record without a key is left out.
        local shop = ext:decode("Shop", ext:encode("Shop", {items = {{id = 3, name = "a"}, {name = "keyless"}}}))
        assert(same(shop, {items = {[3] = {id = 3, name = "a"}}}))
        -- decode reads from a position and tells where the record ends.
        local two = base:encode("Phone", {number = "1"}) .. base:encode("Phone", {type = 2})
        local first, at = base:decode("Phone", two)
        local second, stop = base:decode("Phone", two, at)
        assert(first.number == "1" and second.type == 2 and stop == #two + 1)
    )");
}

TEST_F(SprotoCoreLua, LooksProtocolsUpByNameAndTag) {
    // A protocol that is not found returns no values at all, which select("#") tells apart from a
    // row of nils. ping is found, so it returns its name and tag even though both of its types are
    // nil.
    Run(R"(
        local name, tag, request, response = c2s:protocol("sayhello")
        assert(name == "sayhello" and tag == 1 and request == "sayhello.request" and response == "sayhello.response")
        local n2, t2, q2, r2 = c2s:protocol(2)
        assert(n2 == "ping" and t2 == 2 and q2 == nil and r2 == nil)
        assert(select("#", c2s:protocol("nothing")) == 0 and select("#", c2s:protocol(99)) == 0)
    )");
}

TEST_F(SprotoCoreLua, EnvelopesMatchTheNativeRequestAndDispatch) {
    auto native = SpRpc::Create(kBase, "package");
    native->Attach(kC2S);
    auto hello = Obj({"what", "hello"});
    // The Lua rpc gets the same setup as the native one: base as host, package as header type, c2s
    // attached for outgoing requests. The request with session 5 also records which protocol that
    // session belongs to, and the dispatch below needs this to pick the response type.
    Run("rpc = core.rpc(base, 'package', c2s) req = rpc:request('sayhello', {what = 'hello'}, 5)");
    EXPECT_EQ(GetString("req"), Str(Content(*native->Request("sayhello", hello.get(), 5))));
    Run("assert(rpc:session(5) == 'sayhello')");
    // Without a session or a body the envelope is just the header, so it equals a packed package
    // record holding type 2.
    Run("assert(rpc:request('ping') == core.pack(base:encode('package', {type = 2})))");

    // The server's answer: header with the session only, then the response record.
    SpObject header(ArgType::Table, {"session", 5});
    auto c2s = SpTypeManager::Import(kC2S);
    // Header and body are two records back to back with nothing between them; the body starts
    // where decoding the header stops.
    std::string answer = Native(*native->hostTypeManager(), "package", header) +
                         Native(*c2s, "sayhello.response", *Obj({"error_code", 0, "msg", "hi"}));
    SpStream raw(std::vector<uint8_t>(answer.begin(), answer.end()), 0, static_cast<int>(answer.size()),
                 static_cast<int>(answer.size()));
    // The joined records are packed in one go. Packing them one by one would put padding between
    // header and body.
    SetString("answer", Str(Content(*SpPacker::Pack(&raw))));
    // A header without a type is a response, and its session names the protocol. Dispatching uses
    // the session up, so the second pass over the same bytes still reports session 5 but can no
    // longer tell the name, tag or value.
    Run(R"(
        local op, name, session, value, tag = rpc:dispatch(answer)
        assert(op == "response" and name == "sayhello" and session == 5 and tag == 1, tostring(name))
        assert(same(value, {error_code = 0, msg = "hi"}))
        assert(rpc:session(5) == nil)
        -- The same answer again has no protocol any more.
        local op2, name2, session2, value2, tag2 = rpc:dispatch(answer)
        assert(op2 == "response" and name2 == nil and session2 == 5 and value2 == nil and tag2 == nil)
    )");

    // A server push, unpacked the way the network hooks hand it over, and the answer to it.
    std::string push =
        Native(*native->hostTypeManager(), "package", SpObject(ArgType::Table, {"type", 3, "session", 9})) +
        Native(*native->hostTypeManager(), "push.request", *Obj({"text", "news"}));
    SetString("push", push);
    // The true says that the bytes are already unpacked. Dispatching the push has to come before
    // rpc:response(9, ...), because that is what ties session 9 to push and its response type. An
    // unknown type such as 77 is no error: it comes back as a request with the tag and no name.
    Run(R"(
        local op, name, session, value, tag = rpc:dispatch(push, true)
        assert(op == "request" and name == "push" and session == 9 and tag == 3 and value.text == "news")
        reply = rpc:response(9, {ok = true})
        local op3, name3, s3, v3, t3 = rpc:dispatch(core.pack(base:encode("package", {type = 77})))
        assert(op3 == "request" and name3 == nil and t3 == 77 and v3 == nil)
    )");
    SpStream pushed(std::vector<uint8_t>(push.begin(), push.end()), 0, static_cast<int>(push.size()),
                    static_cast<int>(push.size()));
    // The native side needs the same push first, or session 9 would mean nothing to Response. It
    // takes packed bytes, hence the extra Pack.
    ASSERT_TRUE(native->Dispatch(SpPacker::Pack(&pushed).get()));
    EXPECT_EQ(GetString("reply"), Str(Content(*native->Response(9, Obj({"ok", true}).get()))));
}

TEST_F(SprotoCoreLua, BadInputIsALuaErrorWithTheReason) {
    // good is a valid record that the cases cut short: one byte off the end breaks the nested
    // Person, and three bytes leave the count and half of the first entry.
    Run("rpc = core.rpc(base, 'package', c2s) good = base:encode('All', {i = 1, s = 'abc', one = {name = "
        "'x'}})");
    struct Case {
        const char* chunk;
        const char* error;  // a part of the message
    };
    // Backslashes are doubled so that Lua, not C++, reads the escapes. In '\1\0\0\0\3\0\0\0\1\2\3'
    // one entry points to a data part of 3 bytes, but an integer part has 4 or 8. In '\255\3\1'
    // the pack header promises (3 + 1) * 8 = 32 raw bytes and one follows. The price 1e17 becomes
    // 1e19 once scaled, past the 64-bit limit of about 9.22e18.
    const Case cases[] = {
        {"core.load('.a {\\n x zero : integer\\n}\\n')", "not a decimal number"},
        {"core.load('.A { x 0 : integer }', 'klingon')", "unknown schema dialect"},
        {"base:encode('Nobody', {})", "no type named Nobody"},
        {"base:encode('integer', {})", "not a record type"},
        {"base:encode('All', {i = 'one'})", "All.i expects an integer, got string"},
        {"base:encode('All', {i = 1.5})", "All.i expects an integer, got 1.5"},
        {"base:encode('All', {i = 2^63})", "expects an integer"},
        {"base:encode('All', {b = 0})", "All.b expects a boolean"},
        {"base:encode('All', {s = {}})", "All.s expects a string, got table"},
        {"base:encode('All', {s = 5})", "All.s expects a string, got number"},
        {"base:encode('All', {one = 'x'})", "All.one expects a table"},
        {"base:encode('All', {ints = 3})", "All.ints expects a table"},
        {"base:encode('All', {ints = {1, 'x'}})", "All.ints expects an integer, got string"},
        {"base:encode('All', {names = {1}})", "All.names expects strings"},
        {"base:encode('All', {one = {phone = {'x'}}})", "Person.phone expects records"},
        {"ext:encode('Item', {price = 0/0})", "decimal field price cannot hold the value"},
        {"ext:encode('Item', {price = 1e17})", "decimal field price cannot hold the value: past 64 bits"},
        // Past 15 digits a number with a fraction is not exact: 1234567890123456.78 is 1234567890123456.75.
        {"ext:encode('Item', {price = 1234567890123456.78})",
         "decimal field price cannot hold the value: more than 15 digits"},
        {"ext:encode('Item', {rates = {1, 0/0}})", "decimal field rates cannot hold the value: not a finite"},
        {"ext:encode('Item', {weight = '1'})", "Item.weight expects a number"},
        {"base:decode('All', good:sub(1, #good - 1))", "All does not decode"},
        {"base:decode('All', good:sub(1, 3))", "ends inside its field entries"},
        {"base:decode('All', '')", "ends before its field count"},
        {"base:decode('All', good, 0)", "outside the bytes"},
        {"base:decode('All', '\\1\\0\\0\\0')", ""},  // a data part with no length
        {"base:decode('Phone', '\\1\\0\\4\\0')", "the field number has an inline value"},
        {"base:decode('All', '\\1\\0\\0\\0\\3\\0\\0\\0\\1\\2\\3')", "the integer i has 3 bytes"},
        {"core.unpack('\\255\\3\\1')", "ends inside a segment"},
        {"rpc:request('nothing', {})", "cannot encode protocol nothing"},
        {"rpc:request('sayhello', {what = 1}, 1)", "expects a string"},
        {"rpc:request('sayhello', {}, 2^40)", "32-bit integer"},
        {"rpc:dispatch('\\255\\3\\1')", "does not unpack"},
        {"rpc:dispatch('\\1\\0', true)", "the header does not decode"},
        {"core.rpc(base, 'nothing')", "no record type nothing"},
        {"base.encode({}, 'All', {})", "sproto.core.schema expected"},
    };
    for (const Case& c : cases) {
        const std::string error = Try(c.chunk);
        // Needed beside the search below: one case expects an empty text, which is found in any
        // string, so only this line shows that the chunk failed.
        EXPECT_NE(error, "") << c.chunk;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.chunk << " -> " << error;
    }
    // Nothing is left behind: the state goes on encoding.
    Run("assert(#base:encode('All', {i = 1}) > 0)");
}

TEST_F(SprotoCoreLua, HostileInputEndsInAnErrorNeverACrash) {
    // A table that holds itself, and bytes nested past the depth limit.
    EXPECT_NE(Try("local n = {value = 1} n.next = n base:encode('Node', n)").find("nested more than"),
              std::string::npos);
    // value = 0 inline, then one level deeper each time.
    std::string bytes = "\x01\x00\x02\x00";
    for (int i = 0; i < 200; ++i) {
        const std::string inner = bytes;
        const int32_t n = static_cast<int32_t>(inner.size());
        // Wraps the record so far in another Node: two entries, 2 for value = 0 inline and 0 for a
        // next held in the data part, then the length of that part and the part itself. The count
        // of 6 keeps the zero bytes of the literal.
        bytes = std::string("\x02\x00\x02\x00\x00\x00", 6) +
                std::string(reinterpret_cast<const char*>(&n), 4) + inner;
    }
    SetString("deep", bytes);
    EXPECT_NE(Try("base:decode('Node', deep)").find("nested more than"), std::string::npos);
    // An array whose element claims more bytes than there are, and a string part of 2 GiB.
    SetString("liar", std::string("\x01\x00\x00\x00\x08\x00\x00\x00\xff\xff\xff\x7f\x01\x02\x03\x04", 16));
    // In liar the array part is 8 bytes long, but its first element claims 0x7FFFFFFF bytes where
    // 4 are left.
    EXPECT_NE(Try("base:decode('AddressBook', liar)"), "");
    SetString("huge", std::string("\x03\x00\x04\x00\x04\x00\x00\x00\xff\xff\xff\x7f", 12));
    // In huge the entries give i = 1 and b = true inline, and s claims 0x7FFFFFFF bytes with none
    // behind it.
    EXPECT_NE(Try("base:decode('All', huge)"), "");
    // Random bytes through every entry point: each answers or raises, the state stays usable.
    std::mt19937 random(7);
    // The generator has a fixed seed, so a failing round fails again on the next run.
    for (int i = 0; i < 2000; ++i) {
        std::string junk(random() % 64, '\0');
        // At least a quarter of the bytes are zero. With evenly spread bytes the 16-bit field
        // count would nearly always be larger than 63 bytes can hold, and decoding would seldom
        // get past the entries.
        for (char& c : junk)
            c = static_cast<char>(random() % 4 == 0 ? 0 : random());
        SetString("junk", junk);
        // The results of Try are dropped because junk may happen to decode; what counts is that
        // the call returns.
        Try("base:decode('All', junk)");
        Try("ext:decode('Shop', junk)");
        Try("base:pdecode('AddressBook', junk)");
        Try("core.rpc(base, 'package', c2s):dispatch(junk)");
    }
    Run("assert(base:decode('Phone', base:encode('Phone', {type = 1})).type == 1)");
}

TEST_F(SprotoCoreLua, ASchemaLineTheGrammarSkipsIsLoggedWithItsLine) {
    // The capture has to exist before core.load, which is when the line is logged.
    SprotoTest::LogCapture log;
    Run(R"(
        local s = core.load(".Foo {\n a 0 : integer\n b 1 : string }\n")
        assert(#s:encode("Foo", { a = 1 }) > 0)
    )");
    EXPECT_TRUE(log.Contains("sproto schema line 3: \"b 1 : string\" before \"}\" is left out"));
}

}  // namespace
