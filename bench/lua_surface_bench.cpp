// The scripts' message codecs, measured from Lua on the address book of the sproto benchmark (10
// persons with 2 phones each):
//   sproto.core encode / decode against cjson.encode / cjson.decode of the same table in the same
//   state (goal: sproto.core faster both ways);
//   pb encode / decode (a Lua table through libprotobuf's dynamic messages) against the same message
//   through protobuf's generated classes from C++ (reported; the peer builds no Lua table).
// Each Lua side is one Lua function called per iteration; both sides of a pair pay that call.

#include <benchmark/benchmark.h>
#include <google/protobuf/descriptor.pb.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchRatios.h"
#include "app/settings/lua/Register.h"
#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/Transform.h"
#include "engine/core/lua/Register.h"
#include "engine/lua/LuaApi.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/Modules.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Ui.h"
#include "engine/ui/lua/Register.h"
#include "luahost/PbModule.h"
#include "sproto/lua/SprotoCore_lua.h"
#include "sproto_bench.pb.h"

namespace {

// The chunk takes four values through `...`, in this order: the sproto.core, cjson and pb module
// tables, then the serialized descriptor set. It encodes the book once per codec, so a decode case
// times decoding alone. The asserts read the last phone of the last person, so a codec that drops
// or cuts data stops the run before anything is timed. It returns the table of case functions,
// whose keys are the names LuaCase looks up, and the pb bytes that the C++ cases use.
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

// Takes the schema for pb.load from the generated class itself, so the Lua and C++ sides of the pb
// pairs work from one definition. The set holds just the file that declares AddressBook, not files
// it might import.
std::string DescriptorSet() {
    google::protobuf::FileDescriptorSet set;
    hollinbench::AddressBook::descriptor()->file()->CopyTo(set.add_file());
    return set.SerializeAsString();
}

struct World {
    lua_State* L = nullptr;
    std::string pbBytes;
    World() {
        Engine::Debug::SetConsoleOutput(false);
        L = luaL_newstate();
        luaL_openlibs(L);
        // Loading leaves the compiled chunk at the bottom of the stack. The modules and the
        // descriptor bytes are then pushed above it, which is the layout lua_pcall needs for a
        // function and its arguments.
        if (luaL_loadstring(L, kSetup) != 0) Fail();
        struct Module {
            lua_CFunction opener;
            const char* name;
        };
        // The order here must match the names unpacked from `...` at the top of kSetup, since the
        // modules are passed by position.
        for (const Module& m : {Module{luaopen_sproto_core, "sproto.core"}, Module{luaopen_cjson, "cjson"},
                                Module{luaopen_pb, "pb"}}) {
            lua_pushcfunction(L, m.opener);
            lua_pushstring(L, m.name);
            // Each opener gets its module name as its argument, as `require` would pass it, and
            // its single result stays on the stack as the next argument of the chunk. The call is
            // unprotected, so an error raised in an opener ends the process through Lua's panic
            // handler and not through Fail.
            lua_call(L, 1, 1);
        }
        const std::string set = DescriptorSet();
        // Pushed with an explicit length because serialized descriptors are binary and may contain
        // zero bytes.
        lua_pushlstring(L, set.data(), set.size());
        // Four arguments are the three modules and the descriptor set. The two results leave the
        // case table below and the pb bytes on top.
        if (lua_pcall(L, 4, 2, 0) != 0) Fail();
        size_t n = 0;
        const char* bytes = lua_tolstring(L, -1, &n);
        // Copied before the pop: the pointer belongs to the Lua string, which may be collected
        // once nothing in the state refers to it.
        pbBytes.assign(bytes, n);
        lua_pop(L, 1);
        // Pops the case table into a global and leaves the stack empty, which is why LuaCase may
        // clear the whole stack when it ends.
        lua_setglobal(L, "cases");
    }
    // Expects the error message on top of the stack, where a failed luaL_loadstring or lua_pcall
    // leaves it. It does not return, so the constructor never carries on with a half-built state.
    void Fail() {
        std::fprintf(stderr, "lua_surface_bench: %s\n", lua_tostring(L, -1));
        std::exit(1);
    }
};
// Built on the first call and shared by the codec cases, so they all encode the same book and
// decode the same bytes.
World& world() {
    static World w;
    return w;
}

void LuaCase(benchmark::State& state, const char* name) {
    lua_State* L = world().L;
    lua_getglobal(L, "cases");
    lua_getfield(L, -1, name);
    // An absolute index, so the function can still be found while the loop pushes and pops above
    // it. The global and field lookups happen once, outside the timed loop.
    const int fn = lua_gettop(L);
    for (auto _ : state) {
        lua_pushvalue(L, fn);
        lua_call(L, 0, 1);
        // Drops the encoded string or decoded table; without this the stack would grow by one slot
        // per iteration.
        lua_pop(L, 1);
    }
    lua_settop(L, 0);
    // A full collection after the timed loop, so garbage left by this case is not charged to the
    // next one in the shared state.
    lua_gc(L, LUA_GCCOLLECT, 0);
}

// Must stay value for value the same as the book built in kSetup, because GeneratedEncode compares
// the two encodings. For i = 3 both give id 1000 + 3 * 37 = 1111, a first number of "555-0100-3"
// and a first type of 3 % 3 = 0.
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
    // Checked after the loop, outside the timing, on the output of the last iteration. Equal bytes
    // show that both sides of the encode pair did the same work.
    if (out != world().pbBytes) state.SkipWithError("pb and the generated classes disagree on the bytes");
}

void GeneratedDecode(benchmark::State& state) {
    const std::string bytes = world().pbBytes;
    for (auto _ : state) {
        // A new message per iteration, so its allocation and destruction count towards the decode
        // time.
        hollinbench::AddressBook book;
        if (!book.ParseFromString(bytes)) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(book);
    }
}

// The names set here are repeated as plain strings in the table in main, so a renamed case must be
// changed in both places.
BENCHMARK_CAPTURE(LuaCase, sproto_encode, "sproto_encode")->Name("lua/addressbook/encode/sproto.core");
BENCHMARK_CAPTURE(LuaCase, cjson_encode, "cjson_encode")->Name("lua/addressbook/encode/cjson");
BENCHMARK_CAPTURE(LuaCase, sproto_decode, "sproto_decode")->Name("lua/addressbook/decode/sproto.core");
BENCHMARK_CAPTURE(LuaCase, cjson_decode, "cjson_decode")->Name("lua/addressbook/decode/cjson");
BENCHMARK_CAPTURE(LuaCase, pb_encode, "pb_encode")->Name("lua/addressbook/encode/pb");
BENCHMARK(GeneratedEncode)->Name("lua/addressbook/encode/protobuf-generated");
BENCHMARK_CAPTURE(LuaCase, pb_decode, "pb_decode")->Name("lua/addressbook/decode/pb");
BENCHMARK(GeneratedDecode)->Name("lua/addressbook/decode/protobuf-generated");

// Reads per call from C++ into Lua. The cost of that one call is spread over 1000 reads, leaving
// mostly the loop and the read itself.
constexpr int kReads = 1000;

// Reads of one name in a loop: the shell's settings class and the properties scripts read on every
// frame, as the scripts see them, against a plain Lua table holding the same fields. Each object is
// held in a local, as scripts do, so the loop measures the read alone. The properties read through
// the direct route (FastProperty) are measured twice: as the scripts get them, and in a state where
// they are ordinary bound properties ("/bound").
const char* kReadLoops = R"==(
local AppConst = Hollin.AppConst
local go = UnityEngine.GameObject.Find("Probe")
local tf, label, slider = go.transform, go:GetComponent("Text"), go:GetComponent("Slider")
assert(label and slider, "the probe has its text and slider")
local plain = { GameFrameRate = 30, SocketPort = 0, activeSelf = true, text = label.text, value = slider.value,
                position = tf.position }
local sum = 0
local loops = {}
function loops.BoundConstant(n) for i = 1, n do sum = sum + AppConst.GameFrameRate end end
function loops.BoundProperty(n) for i = 1, n do sum = sum + AppConst.SocketPort end end
function loops.TableField(n) for i = 1, n do sum = sum + plain.GameFrameRate end end
function loops.ActiveSelf(n) for i = 1, n do if go.activeSelf then sum = sum + 1 end end end
function loops.TableActiveSelf(n) for i = 1, n do if plain.activeSelf then sum = sum + 1 end end end
function loops.Text(n) for i = 1, n do sum = sum + #label.text end end
function loops.TableText(n) for i = 1, n do sum = sum + #plain.text end end
function loops.Value(n) for i = 1, n do sum = sum + slider.value end end
function loops.TableValue(n) for i = 1, n do sum = sum + plain.value end end
function loops.Position(n) for i = 1, n do if tf.position ~= nil then sum = sum + 1 end end end
function loops.TablePosition(n) for i = 1, n do if plain.position ~= nil then sum = sum + 1 end end end
function Loop(name) return loops[name] end
function Sum() return sum end
)==";

// The scene the loops read: one object with a label and a slider, in a player of its own.
struct Scene {
    // The process id keeps runs going on at the same time out of each other's directories.
    std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("hollin-lua-surface-bench-" + std::to_string(::getpid()));
    std::unique_ptr<Engine::Player> player;
    Scene() {
        std::filesystem::create_directories(dir / "package");
        Engine::PlayerOptions options;
        options.packagePath = (dir / "package").string();
        options.dataPath = (dir / "data").string();
        player = std::make_unique<Engine::Player>(options);
        Engine::Ui::RegisterComponents();
        // kReadLoops finds the object by this name, so the two must agree.
        Engine::GameObject* go = Engine::GameObject::CreateWithRect("Probe");
        // Eleven characters, so 1000 reads of the text add 11000 to the sum that ReadLoop checks.
        go->AddComponent<Engine::Text>()->SetText("Score 12345");
        go->AddComponent<Engine::Slider>()->SetValue(0.5f);
        go->transform()->SetLocalPosition({1, 2, 3});
    }
    ~Scene() {
        // The player was given paths inside this directory, so it goes first. The error_code
        // overload then keeps a failed removal from throwing out of the destructor.
        player.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

void ReadLoop(benchmark::State& state, const char* loopName, bool direct) {
    // Created by the first read case and kept until exit, while the Lua state below is built anew
    // on each call, so neither the sum nor the choice of read route carries over.
    static Scene scene;
    Engine::Lua::LuaState s;
    Engine::Lua::Binder binder = s.binder();
    // Chosen before any class is registered, so that all the wrappers below are bound under the
    // same setting.
    binder.DirectReads(direct);
    Register_AppConst(binder);
    for (Engine::Lua::Registration r : kEngineCoreWrappers)
        r(binder);
    for (Engine::Lua::Registration r : kEngineUiWrappers)
        r(binder);
    binder.Finish();
    s.DoString(kReadLoops);
    // Fetches the loop's closure once, so looking it up by name is not part of the timing.
    auto loop = (*s.GetFunction("Loop")).Invoke<Engine::Lua::LuaFunction>(loopName);
    for (auto _ : state)
        loop.Invoke(kReads);
    state.SetItemsProcessed(state.iterations() * kReads);
    // A loop that really read its values leaves a positive sum; TableField, for example, adds 30 *
    // 1000 = 30000 per iteration. BoundProperty is exempt because the port it adds up may be 0.
    if ((*s.GetFunction("Sum")).Invoke<double>() <= 0 && std::string(loopName) != "BoundProperty")
        state.SkipWithError("the loop read nothing");
    const std::string name = loopName;
    // Compared as std::string, since comparing the character pointers would test addresses and not
    // text. For these three loops a count of zero direct reads turns the result into an error, so
    // a bound read cannot pass as a direct one.
    const bool native = name == "ActiveSelf" || name == "Text" || name == "Value";
    if (direct && native && s.DirectReadCount() == 0)
        state.SkipWithError("the reads did not take the direct route");
}
BENCHMARK_CAPTURE(ReadLoop, constant, "BoundConstant", true)->Name("lua/read/Hollin.AppConst.GameFrameRate");
BENCHMARK_CAPTURE(ReadLoop, property, "BoundProperty", true)->Name("lua/read/Hollin.AppConst.SocketPort");
// Runs the same loop as the case above with only the last argument changed, so the difference
// between the two is the cost of the read route.
BENCHMARK_CAPTURE(ReadLoop, property_bound, "BoundProperty", false)
    ->Name("lua/read/Hollin.AppConst.SocketPort/bound");
// The flag makes no difference to what a table loop reads, as it touches only the plain Lua table.
BENCHMARK_CAPTURE(ReadLoop, table, "TableField", true)->Name("lua/read/table-field");
BENCHMARK_CAPTURE(ReadLoop, active, "ActiveSelf", true)->Name("lua/read/gameObject.activeSelf");
BENCHMARK_CAPTURE(ReadLoop, active_bound, "ActiveSelf", false)->Name("lua/read/gameObject.activeSelf/bound");
BENCHMARK_CAPTURE(ReadLoop, active_table, "TableActiveSelf", true)->Name("lua/read/table-field.activeSelf");
BENCHMARK_CAPTURE(ReadLoop, text, "Text", true)->Name("lua/read/text.text");
BENCHMARK_CAPTURE(ReadLoop, text_bound, "Text", false)->Name("lua/read/text.text/bound");
BENCHMARK_CAPTURE(ReadLoop, text_table, "TableText", true)->Name("lua/read/table-field.text");
BENCHMARK_CAPTURE(ReadLoop, value, "Value", true)->Name("lua/read/slider.value");
BENCHMARK_CAPTURE(ReadLoop, value_bound, "Value", false)->Name("lua/read/slider.value/bound");
BENCHMARK_CAPTURE(ReadLoop, value_table, "TableValue", true)->Name("lua/read/table-field.value");
BENCHMARK_CAPTURE(ReadLoop, position, "Position", true)->Name("lua/read/transform.position");
BENCHMARK_CAPTURE(ReadLoop, position_table, "TablePosition", true)->Name("lua/read/table-field.position");

}  // namespace

int main(int argc, char** argv) {
    // Builds the shared state before any benchmark runs, so a setup failure ends the program at
    // once and the setup cost falls outside every measurement.
    world();
    return Bench::RunWithRatiosOfMedians(
        argc, argv,
        {{"lua/addressbook/encode/sproto.core", "lua/addressbook/encode/cjson", "< 1"},
         {"lua/addressbook/decode/sproto.core", "lua/addressbook/decode/cjson", "< 1"},
         {"lua/addressbook/encode/pb", "lua/addressbook/encode/protobuf-generated", "reported"},
         {"lua/addressbook/decode/pb", "lua/addressbook/decode/protobuf-generated", "reported"},
         {"lua/read/Hollin.AppConst.GameFrameRate", "lua/read/table-field", "<= 10"},
         {"lua/read/Hollin.AppConst.SocketPort", "lua/read/table-field", "<= 5"},
         {"lua/read/Hollin.AppConst.SocketPort/bound", "lua/read/table-field", "reported"},
         {"lua/read/gameObject.activeSelf", "lua/read/table-field.activeSelf", "<= 5"},
         {"lua/read/gameObject.activeSelf/bound", "lua/read/table-field.activeSelf", "reported"},
         {"lua/read/text.text", "lua/read/table-field.text", "<= 5"},
         {"lua/read/text.text/bound", "lua/read/table-field.text", "reported"},
         {"lua/read/slider.value", "lua/read/table-field.value", "<= 5"},
         {"lua/read/slider.value/bound", "lua/read/table-field.value", "reported"},
         {"lua/read/transform.position", "lua/read/table-field.position", "reported"}});
}
