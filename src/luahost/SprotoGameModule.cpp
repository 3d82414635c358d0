#include "luahost/SprotoGameModule.h"

#include <string_view>

#include "net/c2s.h"
#include "sproto/lua/SprotoCore_lua.h"

namespace Hollin::detail {
extern const std::string_view kSprotoGameScript;
}

extern "C" int luaopen_sproto_game(lua_State* L) {
    // The module's codec is a sproto.core of its own making: what the scripts later do to
    // package.loaded does not reach it.
    lua_pushcfunction(L, luaopen_sproto_core);
    lua_pushstring(L, "sproto.core");
    lua_call(L, 1, 1);
    const std::string_view script = Hollin::detail::kSprotoGameScript;
    if (luaL_loadbuffer(L, script.data(), script.size(), "=sproto.game") != 0) return lua_error(L);
    lua_insert(L, -2);
    const std::string_view schema = c2s::sproto;
    lua_pushlstring(L, schema.data(), schema.size());
    lua_call(L, 2, 1);
    return 1;
}
