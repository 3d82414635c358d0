#pragma once

// A bare Lua state with the standard libraries, for tests of native modules opened into it by hand,
// with the small helpers those tests share and a deep comparison `same(a, b)` defined in the state.
#include <gtest/gtest.h>

#include <string>

#include "engine/lua/LuaApi.h"

namespace Testing {

class RawLuaTest : public ::testing::Test {
protected:
    void SetUp() override {
        L = luaL_newstate();
        luaL_openlibs(L);
        Run(R"(
            function same(a, b)
                if type(a) ~= type(b) then return false end
                if type(a) ~= "table" then return a == b end
                for k, v in pairs(a) do if not same(v, b[k]) then return false end end
                for k in pairs(b) do if a[k] == nil then return false end end
                return true
            end
        )");
    }
    void TearDown() override { lua_close(L); }

    // The module the opener makes, as the global `global` (the opener gets `name` when given).
    void Open(const char* global, lua_CFunction opener, const char* name = nullptr) {
        lua_pushcfunction(L, opener);
        if (name) lua_pushstring(L, name);
        lua_call(L, name ? 1 : 0, 1);
        lua_setglobal(L, global);
    }
    void SetString(const char* name, const std::string& value) {
        lua_pushlstring(L, value.data(), value.size());
        lua_setglobal(L, name);
    }
    std::string GetString(const char* name) {
        lua_getglobal(L, name);
        size_t n = 0;
        const char* s = lua_tolstring(L, -1, &n);
        std::string out = s ? std::string(s, n) : std::string("<not a string>");
        lua_pop(L, 1);
        return out;
    }
    // Runs the chunk; answers "" or the error text.
    std::string Try(const std::string& chunk) {
        if (luaL_dostring(L, chunk.c_str()) == 0) return "";
        std::string error = lua_tostring(L, -1);
        lua_pop(L, 1);
        return error.empty() ? "<empty error>" : error;
    }
    void Run(const std::string& chunk) { ASSERT_EQ(Try(chunk), "") << chunk; }

    lua_State* L = nullptr;
};

}  // namespace Testing
