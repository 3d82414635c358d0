#pragma once

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/lua/LuaApi.h"
#include "engine/lua/LuaState.h"
#include "engine/lua/LuaStateData.h"

namespace LuaTesting {

// The shape of everything the scripts can reach in a state, as text two states can be compared by:
// every value reachable from the globals and from each bound class's tables (their keys, metatables and
// the upvalues of their functions), each table, function and userdata named by the first path that
// reaches it, so that shared values read as shared. Numbers, strings and booleans are written out.
class SurfaceShape {
public:
    static std::string Of(Engine::Lua::LuaState& state) {
        SurfaceShape shape(state.L());
        return shape.Describe();
    }

    // The first line where two shapes part, with its number ("" when they are the same).
    static std::string FirstDifference(const std::string& a, const std::string& b) {
        std::size_t line = 1, start = 0;
        for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
            if (a[i] != b[i]) {
                auto lineAt = [start](const std::string& s) {
                    return s.substr(start, s.find('\n', start) - start);
                };
                return "line " + std::to_string(line) + ":\n  " + lineAt(a) + "\n  " + lineAt(b);
            }
            if (a[i] == '\n') {
                ++line;
                start = i + 1;
            }
        }
        if (a.size() == b.size()) return "";
        return "line " + std::to_string(line) + ": one shape ends here";
    }

private:
    explicit SurfaceShape(lua_State* L) : m_L(L) {}

    std::string Describe() {
        lua_State* L = m_L;
        const int top = lua_gettop(L);
        lua_newtable(L);
        m_seen = lua_gettop(L);
        lua_pushvalue(L, LUA_GLOBALSINDEX);
        Visit("_G");
        std::vector<std::pair<std::string, const Engine::Lua::detail::ClassSlot*>> slots;
        Engine::Lua::LuaState::Data& d = Engine::Lua::detail::CheckedData(L);
        for (const auto& [info, slot] : d.slots)
            slots.emplace_back(slot->fullName, slot.get());
        for (const auto& slot : d.libraries)
            slots.emplace_back(slot->fullName, slot.get());
        std::sort(slots.begin(), slots.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [name, s] : slots) {
            const std::pair<const char*, int> tables[] = {{"metatable", s->metatable},
                                                          {"methods", s->methods},
                                                          {"getters", s->getters},
                                                          {"setters", s->setters},
                                                          {"class", s->classTable},
                                                          {"staticGetters", s->staticGetters},
                                                          {"staticSetters", s->staticSetters},
                                                          {"constants", s->constants}};
            m_out += "class " + name + (s->library ? " (library)" : "") +
                     (s->getterIndex ? " getterIndex" : "") + "\n";
            for (const auto& [what, ref] : tables) {
                lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
                Visit("[" + name + "]." + what);
            }
        }
        lua_settop(L, top);
        return m_out;
    }

    // A key or a plain value as text; "" for values that get a name of their own.
    std::string Plain(int idx) const {
        lua_State* L = m_L;
        switch (lua_type(L, idx)) {
            case LUA_TNIL:
                return "nil";
            case LUA_TBOOLEAN:
                return lua_toboolean(L, idx) ? "true" : "false";
            case LUA_TNUMBER: {
                char buf[64];
                std::snprintf(buf, sizeof buf, "%.17g", lua_tonumber(L, idx));
                return buf;
            }
            case LUA_TSTRING: {
                std::size_t n = 0;
                const char* s = lua_tolstring(L, idx, &n);
                return "\"" + std::string(s, n) + "\"";
            }
            case LUA_TLIGHTUSERDATA:
                return "<lightuserdata>";
            default:
                return "";
        }
    }

    // Names the value on top (popped) by path, or by the path that reached it first; walks it when new.
    std::string Visit(const std::string& path) {
        lua_State* L = m_L;
        const int v = lua_gettop(L);
        if (!lua_checkstack(L, 16)) throw std::runtime_error("SurfaceShape: out of Lua stack");
        std::string plain = Plain(v);
        if (!plain.empty()) {
            lua_pop(L, 1);
            return plain;
        }
        lua_pushvalue(L, v);
        lua_rawget(L, m_seen);
        if (lua_isstring(L, -1)) {
            std::string first = std::string("@") + lua_tostring(L, -1);
            lua_pop(L, 2);
            return first;
        }
        lua_pop(L, 1);
        lua_pushvalue(L, v);
        lua_pushlstring(L, path.data(), path.size());
        lua_rawset(L, m_seen);
        const int type = lua_type(L, v);
        m_out += path + " = " + lua_typename(L, type);
        if (type == LUA_TFUNCTION) m_out += lua_iscfunction(L, v) ? " (C)" : " (Lua)";
        m_out += "\n";
        if (type == LUA_TTABLE) {
            // Keys in a fixed order: plain ones by their text, others in the order next gives them.
            std::vector<std::pair<std::string, int>> keys;
            lua_newtable(L);
            const int keyList = lua_gettop(L);
            int count = 0;
            lua_pushnil(L);
            while (lua_next(L, v) != 0) {
                lua_pop(L, 1);
                lua_pushvalue(L, -1);
                lua_rawseti(L, keyList, ++count);
                keys.emplace_back(Plain(-1), count);
            }
            std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
                if (a.first.empty() != b.first.empty()) return b.first.empty();
                return a.first < b.first;
            });
            for (const auto& [text, i] : keys) {
                lua_rawgeti(L, keyList, i);
                const int key = lua_gettop(L);
                std::string keyName = text.empty() ? Visit(path + "{key}") : text;
                lua_pushvalue(L, key);
                lua_rawget(L, v);
                std::string value = Visit(path + "[" + keyName + "]");
                m_out += "  " + path + "[" + keyName + "] -> " + value + "\n";
                lua_settop(L, keyList);
            }
            lua_settop(L, v);
        }
        if (type == LUA_TFUNCTION) {
            for (int i = 1;; ++i) {
                const char* name = lua_getupvalue(L, v, i);
                if (!name) break;
                std::string value = Visit(path + "^" + std::to_string(i));
                m_out += "  " + path + "^" + std::to_string(i) + " -> " + value + "\n";
            }
        }
        if ((type == LUA_TTABLE || type == LUA_TUSERDATA) && lua_getmetatable(L, v)) {
            std::string value = Visit(path + "<mt>");
            m_out += "  " + path + "<mt> -> " + value + "\n";
        }
        lua_settop(L, v - 1);
        return "@" + path;
    }

    lua_State* m_L;
    int m_seen = 0;
    std::string m_out;
};

}  // namespace LuaTesting
