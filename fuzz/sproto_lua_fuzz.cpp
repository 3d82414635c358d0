// Random bytes through sproto.core from Lua: every decode, unpack and dispatch answers or raises a Lua
// error, and what the base schema decodes settles once encoded again.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "engine/core/Debug.h"
#include "engine/lua/LuaApi.h"
#include "sproto/lua/SprotoCore_lua.h"

namespace {

// The Lua chunk receives the sproto.core module as its argument, loads a base and an extended
// schema, and returns one function that takes an input's bytes. State runs the chunk once and
// keeps that function as the global check, which each input then calls. Decoding goes through
// pcall, so ordinary rejections end inside the script and only a broken expectation reaches the
// C++ side.
const char* kSetup = R"==(
local core = ...
local base = core.load([[
.package {
    type 0 : integer
    session 1 : integer
}
.Phone {
    number 0 : string
    type 1 : integer
}
.Node {
    value 0 : integer
    name 1 : string
    raw 2 : bytes
    ok 3 : boolean
    next 4 : Node
    kids 5 : *Node
    ints 6 : *integer
    flags 7 : *boolean
    names 8 : *string
    phones 10 : *Phone
    far 40 : integer
}
]])
local ext = core.load([[
.Node {
    value 0 : double
    price 1 : integer(2)
    next 2 : Node
    byId 3 : *Node(id)
    reals 4 : *double
    prices 5 : *integer(4)
    id 6 : integer
    Inner {
        name 0 : binary
        byLabel 1 : *Inner(label)
        label 2 : string
    }
    inner 7 : Inner
}
]], "extended")
local rpc = core.rpc(base, "package", base)

-- A decoded table may not encode again (a 64-bit integer rounded past the range of Lua numbers), but
-- when it does, the base schema's encoding is settled: it decodes to a table that encodes the same.
local function settled(schema, type, value, strict)
    local ok, again = pcall(schema.encode, schema, type, value)
    if ok and strict then
        assert(schema:encode(type, schema:decode(type, again)) == again, "a decoded value does not settle")
    end
end

return function(bytes)
    for _, case in ipairs({{base, "Node", true}, {ext, "Node", false}}) do
        local schema, type, strict = case[1], case[2], case[3]
        local ok, value = pcall(schema.decode, schema, type, bytes)
        if ok then settled(schema, type, value, strict) end
        ok, value = pcall(schema.pdecode, schema, type, bytes)
        if ok then settled(schema, type, value, strict) end
    end
    pcall(core.unpack, bytes)
    pcall(rpc.dispatch, rpc, bytes)
    pcall(rpc.dispatch, rpc, bytes, true)
end
)==";

// The state lives for the whole run and is closed at exit, so the leak check sees what it owned freed.
struct Holder {
    lua_State* L;
    ~Holder() { lua_close(L); }
};

// The static holder makes the first call build the state and later calls return the same one, so
// anything the script keeps carries over from input to input.
lua_State* State() {
    static Holder holder{[] {
        Engine::Debug::SetConsoleOutput(false);
        lua_State* s = luaL_newstate();
        luaL_openlibs(s);
        if (luaL_loadstring(s, kSetup) != 0) std::abort();
        // The loaded chunk already lies on the stack. Calling the opener with the module name
        // leaves the module above it, so the next lua_pcall takes one argument, the module, and
        // leaves the function the chunk returns.
        lua_pushcfunction(s, luaopen_sproto_core);
        lua_pushstring(s, "sproto.core");
        lua_call(s, 1, 1);
        if (lua_pcall(s, 1, 1, 0) != 0) {
            std::fprintf(stderr, "%s\n", lua_tostring(s, -1));
            std::abort();
        }
        lua_setglobal(s, "check");
        return s;
    }()};
    return holder.L;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lua_State* L = State();
    lua_getglobal(L, "check");
    // The length is passed explicitly, so zero bytes inside the input reach the decoder instead of
    // ending the string.
    lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
    // An error here comes from outside the script's pcalls, such as the settling assert, or the
    // second decode or encode inside it. On success the function and its argument are popped and
    // nothing is left, so the stack does not grow between inputs.
    if (lua_pcall(L, 1, 0, 0) != 0) {
        std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
        std::abort();
    }
    lua_gc(L, LUA_GCSTEP, 0);
    return 0;
}
