#pragma once

#include <cstddef>
#include <optional>
#include <utility>

#include "engine/lua/LuaApi.h"
#include "engine/lua/LuaRef.h"

namespace Engine::Lua {

// A handle to a Lua table, read and written without metamethods.
class LuaTable : public LuaRef {
public:
    using LuaRef::LuaRef;
    LuaTable() = default;
    explicit LuaTable(LuaRef r) : LuaRef(std::move(r)) {}

    template <class V, class K>
    std::optional<V> Get(const K& key) const;
    template <class K, class V>
    void Set(const K& key, V&& value) const;
    // The border of the array part (the # operator without metamethods).
    std::size_t Length() const {
        lua_State* L = state();
        if (!L) return 0;
        Push(L);
        std::size_t n = lua_objlen(L, -1);
        lua_pop(L, 1);
        return n;
    }
};

}  // namespace Engine::Lua

// Get and Set convert keys and values: they are defined with the conversions.
#include "engine/lua/Stack.h"
