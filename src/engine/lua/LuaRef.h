#pragma once

// Handles native code keeps to Lua values.

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/lua/LuaApi.h"

namespace Engine::Lua {

namespace detail {

// Shared by a state and every native handle to one of its values. Handles may be dropped on any
// thread; their references are released on the main thread, once per frame (LuaState::Collect).
struct StateLink {
    lua_State* L = nullptr;  // null once the state is closed
    std::mutex mutex;
    std::vector<int> dropped;
    std::atomic<bool> anyDropped{false};  // lets the per-frame release skip the lock when idle
    void Drop(int ref) {
        std::lock_guard lock(mutex);
        if (L) {
            dropped.push_back(ref);
            anyDropped.store(true, std::memory_order_release);
        }
    }
};

struct RefCell {
    std::shared_ptr<StateLink> link;
    int ref = LUA_NOREF;
    RefCell(std::shared_ptr<StateLink> l, int r) : link(std::move(l)), ref(r) {}
    RefCell(const RefCell&) = delete;
    RefCell& operator=(const RefCell&) = delete;
    ~RefCell() {
        if (ref != LUA_NOREF && ref != LUA_REFNIL) link->Drop(ref);
    }
};

// The link of the state L belongs to (any of its threads). Throws when L was not made by LuaState.
const std::shared_ptr<StateLink>& LinkOf(lua_State* L);

}  // namespace detail

// A native handle to a Lua value. Copies share one registry reference, released once the last copy
// is gone (at the next LuaState::Collect). A handle outliving its state reads as invalid.
class LuaRef {
public:
    LuaRef() = default;
    LuaRef(lua_State* L, int idx) {
        lua_pushvalue(L, idx);
        int ref = luaL_ref(L, LUA_REGISTRYINDEX);
        m_cell = std::make_shared<detail::RefCell>(detail::LinkOf(L), ref);
    }
    bool valid() const { return m_cell && m_cell->link->L != nullptr; }
    explicit operator bool() const { return valid(); }
    lua_State* state() const { return valid() ? m_cell->link->L : nullptr; }
    // Pushes the value, or nil when the handle is empty or its state is gone.
    void Push(lua_State* L) const {
        if (valid() && m_cell->ref != LUA_REFNIL) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, m_cell->ref);
        } else {
            lua_pushnil(L);
        }
    }
    int type() const {
        lua_State* L = state();
        if (!L) return LUA_TNIL;
        Push(L);
        int t = lua_type(L, -1);
        lua_pop(L, 1);
        return t;
    }
    // Lets go of this handle's share now.
    void Dispose() { m_cell.reset(); }
    bool operator==(const LuaRef& other) const;

private:
    std::shared_ptr<detail::RefCell> m_cell;
};

class LuaFunction;
class LuaTable;

// One Lua value as native code sees it (with LuaFunction.h and LuaTable.h for its handle kinds).
using Value = std::variant<std::monostate, bool, double, std::string, LuaTable, LuaFunction, LuaRef>;

}  // namespace Engine::Lua
