#pragma once

#include <string>
#include <utility>
#include <vector>

#include "engine/lua/LuaApi.h"
#include "engine/lua/LuaRef.h"

namespace Engine::Lua {

namespace detail {

// The traceback handler: keeps the traceback of the error it sees for TakeTraceback.
void PushTracebackHandler(lua_State* L);
std::string TakeTraceback(lua_State* L);
// The text of an error value (non-strings are described).
std::string ErrorText(lua_State* L, int idx);

}  // namespace detail

// A handle to a Lua function, called with native arguments in a protected call.
class LuaFunction : public LuaRef {
public:
    using LuaRef::LuaRef;
    LuaFunction() = default;
    explicit LuaFunction(LuaRef r) : LuaRef(std::move(r)) {}

    // Calls the function; a Lua error throws LuaException with the error text and traceback. R may be
    // void, a value type, std::tuple<...> or std::vector<Value> (all results).
    template <class R = void, class... A>
    R Invoke(A&&... args) const;
    // All results as native values.
    template <class... A>
    std::vector<Value> Call(A&&... args) const {
        return Invoke<std::vector<Value>>(std::forward<A>(args)...);
    }
};

}  // namespace Engine::Lua

// Invoke converts its arguments and results: it is defined with the conversions.
#include "engine/lua/Stack.h"
