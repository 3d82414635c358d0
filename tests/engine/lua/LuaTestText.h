#pragma once

#include <string>
#include <variant>
#include <vector>

#include "engine/lua/LuaState.h"

// What the Lua runtime's tests read back from a chunk.
namespace LuaTesting {

// Result i as text: strings as they are, numbers as whole numbers, booleans, nil; "<none>" past the
// last result.
inline std::string Text(const std::vector<Engine::Lua::Value>& v, std::size_t i = 0) {
    if (i >= v.size()) return "<none>";
    if (auto* s = std::get_if<std::string>(&v[i])) return *s;
    if (auto* d = std::get_if<double>(&v[i])) return std::to_string(static_cast<long long>(*d));
    if (auto* b = std::get_if<bool>(&v[i])) return *b ? "true" : "false";
    if (std::holds_alternative<std::monostate>(v[i])) return "nil";
    return "<value>";
}

// The error text a chunk raises, or "" when it runs.
inline std::string ErrorOf(Engine::Lua::LuaState& s, const std::string& code) {
    try {
        s.DoString(code);
    } catch (const Engine::Lua::LuaException& e) {
        return e.what();
    }
    return "";
}

}  // namespace LuaTesting
