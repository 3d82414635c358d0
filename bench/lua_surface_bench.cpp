// The scripts' message codecs, measured from Lua on the address book of the sproto benchmark (10
// persons with 2 phones each):
//   sproto.core encode / decode against cjson.encode / cjson.decode of the same table in the same
//   state (goal: sproto.core faster both ways);
//   pb encode / decode (a Lua table through libprotobuf's dynamic messages) against the same message
//   through protobuf's generated classes from C++ (reported; the peer builds no Lua table).
// Each Lua side is one Lua function called per iteration; both sides of a pair pay that call.

#include <benchmark/benchmark.h>
#include <google/protobuf/descriptor.pb.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "BenchRatios.h"
#include "app/settings/lua/Register.h"
#include "engine/core/Debug.h"
#include "engine/lua/LuaApi.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/Modules.h"
#include "luahost/PbModule.h"
#include "sproto/lua/SprotoCore_lua.h"
#include "sproto_bench.pb.h"

namespace {

// The chunk takes the three opened modules and the serialized descriptors as its arguments, and
// returns the table of cases plus the pb bytes. The closures hold the book and the already encoded
// strings, so a decode case never pays for an encode. The asserts read the last person's second
// phone back through each codec, so a codec that loses data stops the program before anything is
// timed.
const char* kSetup = R"==(
local core, cjson, pb, descriptors = ...
local schema = core.load([[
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
]])
assert(pb.load(descriptors))
local book = {person = {}}
for i = 0, 9 do
    book.person[#book.person + 1] = {
        name = "Person Number " .. i, id = 1000 + i * 37, email = "person" .. i .. "@example.com",
        phone = {{number = "555-0100-" .. i, type = i % 3}, {number = "555-0199", type = 1}},
    }
end
local sprotoBytes = schema:encode("AddressBook", book)
local json = cjson.encode(book)
local pbBytes = pb.encode("hollinbench.AddressBook", book)
assert(schema:decode("AddressBook", sprotoBytes).person[10].phone[2].number == "555-0199")
assert(cjson.decode(json).person[10].phone[2].number == "555-0199")
assert(pb.decode("hollinbench.AddressBook", pbBytes).person[10].phone[2].number == "555-0199")
return {
    sproto_encode = function() return schema:encode("AddressBook", book) end,
    sproto_decode = function() return schema:decode("AddressBook", sprotoBytes) end,
    cjson_encode = function() return cjson.encode(book) end,
    cjson_decode = function() return cjson.decode(json) end,
    pb_encode = function() return pb.encode("hollinbench.AddressBook", book) end,
    pb_decode = function() return pb.decode("hollinbench.AddressBook", pbBytes) end,
}, pbBytes
)==";

// pb.load gets its schema from the descriptor compiled into the generated class, so both sides of
// the pb pair work from one definition. Only the file that declares AddressBook is added; files it
// might import would not come along.
std::string DescriptorSet() {
    google::protobuf::FileDescriptorSet set;
    hollinbench::AddressBook::descriptor()->file()->CopyTo(set.add_file());
    return set.SerializeAsString();
}

struct World {
    lua_State* L = nullptr;
    // Copied out of Lua so that the generated-class benchmarks can use it: GeneratedEncode
    // compares its output with it and GeneratedDecode parses it.
    std::string pbBytes;
    World() {
        Engine::Debug::SetConsoleOutput(false);
        L = luaL_newstate();
        luaL_openlibs(L);
        // Loading only compiles the chunk and leaves it on the stack. The modules and descriptors
        // pushed after it become its arguments, so nothing else may stay on the stack in between.
        if (luaL_loadstring(L, kSetup) != 0) Fail();
        struct Module {
            lua_CFunction opener;
            const char* name;
        };
        // Each opener receives its module name, as require would pass it, and leaves one result on
        // the stack. The order here must match the chunk's "core, cjson, pb".
        for (const Module& m : {Module{luaopen_sproto_core, "sproto.core"}, Module{luaopen_cjson, "cjson"},
                                Module{luaopen_pb, "pb"}}) {
            lua_pushcfunction(L, m.opener);
            lua_pushstring(L, m.name);
            lua_call(L, 1, 1);
        }
        const std::string set = DescriptorSet();
        // Pushed with its length because serialized descriptors are binary and may contain zero
        // bytes.
        lua_pushlstring(L, set.data(), set.size());
        // Four arguments are the three modules and the descriptors. The two results leave the
        // table below and the pb bytes on top.
        if (lua_pcall(L, 4, 2, 0) != 0) Fail();
        size_t n = 0;
        // The pointer belongs to the Lua string, so the bytes are copied before the pop lets the
        // collector free it.
        const char* bytes = lua_tolstring(L, -1, &n);
        pbBytes.assign(bytes, n);
        lua_pop(L, 1);
        lua_setglobal(L, "cases");
    }
    // Expects the error message on top of the stack, where both a failed load and a failed
    // lua_pcall leave it.
    void Fail() {
        std::fprintf(stderr, "lua_surface_bench: %s\n", lua_tostring(L, -1));
        std::exit(1);
    }
};
World& world() {
    static World w;
    return w;
}

// The name must be a key of the table that kSetup returns; any other name would fetch nil and the
// call would raise an error.
void LuaCase(benchmark::State& state, const char* name) {
    lua_State* L = world().L;
    lua_getglobal(L, "cases");
    lua_getfield(L, -1, name);
    // An absolute index stays valid while the loop pushes and pops. lua_call consumes the function
    // it calls, hence the fresh copy in each iteration.
    const int fn = lua_gettop(L);
    for (auto _ : state) {
        lua_pushvalue(L, fn);
        lua_call(L, 0, 1);
        lua_pop(L, 1);
    }
    // Emptying the stack and running a full collection keeps this case's garbage from being
    // charged to the next case, which shares the state.
    lua_settop(L, 0);
    lua_gc(L, LUA_GCCOLLECT, 0);
}

// Must stay equal to the book in kSetup, field by field and in the same order, since
// GeneratedEncode compares the bytes. For i = 9 both give id 1000 + 9 * 37 = 1333 and a first
// phone of type 9 % 3 = 0.
hollinbench::AddressBook GeneratedBook() {
    hollinbench::AddressBook book;
    for (int i = 0; i < 10; ++i) {
        auto* p = book.add_person();
        p->set_name("Person Number " + std::to_string(i));
        p->set_id(1000 + i * 37);
        p->set_email("person" + std::to_string(i) + "@example.com");
        auto* a = p->add_phone();
        a->set_number("555-0100-" + std::to_string(i));
        a->set_type(i % 3);
        auto* b = p->add_phone();
        b->set_number("555-0199");
        b->set_type(1);
    }
    return book;
}

void GeneratedEncode(benchmark::State& state) {
    const hollinbench::AddressBook book = GeneratedBook();
    std::string out;
    for (auto _ : state) {
        out.clear();
        book.SerializeToString(&out);
        benchmark::DoNotOptimize(out.data());
    }
    // Compared once after the loop, outside the timing. A mismatch means the two sides did not
    // encode the same message, so their ratio would say nothing.
    if (out != world().pbBytes) state.SkipWithError("pb and the generated classes disagree on the bytes");
}

void GeneratedDecode(benchmark::State& state) {
    const std::string bytes = world().pbBytes;
    for (auto _ : state) {
        // A new message per iteration makes the parse pay for its allocations, as pb.decode does
        // for its result.
        hollinbench::AddressBook book;
        if (!book.ParseFromString(bytes)) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(book);
    }
}

BENCHMARK_CAPTURE(LuaCase, sproto_encode, "sproto_encode")->Name("lua/addressbook/encode/sproto.core");
BENCHMARK_CAPTURE(LuaCase, cjson_encode, "cjson_encode")->Name("lua/addressbook/encode/cjson");
BENCHMARK_CAPTURE(LuaCase, sproto_decode, "sproto_decode")->Name("lua/addressbook/decode/sproto.core");
BENCHMARK_CAPTURE(LuaCase, cjson_decode, "cjson_decode")->Name("lua/addressbook/decode/cjson");
BENCHMARK_CAPTURE(LuaCase, pb_encode, "pb_encode")->Name("lua/addressbook/encode/pb");
BENCHMARK(GeneratedEncode)->Name("lua/addressbook/encode/protobuf-generated");
BENCHMARK_CAPTURE(LuaCase, pb_decode, "pb_decode")->Name("lua/addressbook/decode/pb");
BENCHMARK(GeneratedDecode)->Name("lua/addressbook/decode/protobuf-generated");

// One call from C++ covers this many reads, which spreads the cost of the call thinly over them.
constexpr int kReads = 1000;

// Reads of one name in a loop: the shell's settings class as the scripts see it, against a plain Lua
// table holding the same field. The class is held in a local, as scripts do, so the loop measures the
// read alone.
const char* kReadLoops = R"==(
local AppConst = Hollin.AppConst
local plain = { GameFrameRate = 30, SocketPort = 0 }
local sum = 0
function BoundConstant(n) for i = 1, n do sum = sum + AppConst.GameFrameRate end end
function BoundProperty(n) for i = 1, n do sum = sum + AppConst.SocketPort end end
function TableField(n) for i = 1, n do sum = sum + plain.GameFrameRate end end
function Sum() return sum end
)==";

void ReadLoop(benchmark::State& state, const char* loopName) {
    Engine::Lua::LuaState s;
    Engine::Lua::Binder binder = s.binder();
    Register_AppConst(binder);
    // The class must be registered first: the chunk's opening line reads Hollin.AppConst into a
    // local.
    s.DoString(kReadLoops);
    auto loop = *s.GetFunction(loopName);
    for (auto _ : state)
        loop.Invoke(kReads);
    state.SetItemsProcessed(state.iterations() * kReads);
    // The loops add to one shared local, which Sum returns. The table loop gives at least 30 *
    // 1000 = 30000, while a SocketPort of 0 properly leaves the sum at 0, so that case is exempt.
    if ((*s.GetFunction("Sum")).Invoke<double>() <= 0 && std::string(loopName) != "BoundProperty")
        state.SkipWithError("the loop read nothing");
}
BENCHMARK_CAPTURE(ReadLoop, constant, "BoundConstant")->Name("lua/read/Hollin.AppConst.GameFrameRate");
BENCHMARK_CAPTURE(ReadLoop, property, "BoundProperty")->Name("lua/read/Hollin.AppConst.SocketPort");
BENCHMARK_CAPTURE(ReadLoop, table, "TableField")->Name("lua/read/table-field");

}  // namespace

int main(int argc, char** argv) {
    // Built before any benchmark runs, so a failed setup ends the program at once.
    world();
    return Bench::RunWithRatiosOfMedians(
        argc, argv,
        {{"lua/addressbook/encode/sproto.core", "lua/addressbook/encode/cjson", "< 1"},
         {"lua/addressbook/decode/sproto.core", "lua/addressbook/decode/cjson", "< 1"},
         {"lua/addressbook/encode/pb", "lua/addressbook/encode/protobuf-generated", "reported"},
         {"lua/addressbook/decode/pb", "lua/addressbook/decode/protobuf-generated", "reported"},
         {"lua/read/Hollin.AppConst.GameFrameRate", "lua/read/table-field", "<= 10"},
         {"lua/read/Hollin.AppConst.SocketPort", "lua/read/table-field", "reported"}});
}
