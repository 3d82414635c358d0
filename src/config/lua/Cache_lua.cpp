/*
 * Exposes Cache to Lua: the five calls are bound as statics, so scripts need no instance for them.
 */
#include "config/Cache.h"
#include "config/lua/Register.h"

void Register_Cache(Engine::Lua::Binder& b) {
    b.Class<Cache>("", "Cache")
        .Ctor<>()
        .Static("Get", &Cache::Get)
        .Static("Set", &Cache::Set)
        .Static("JsonGet", &Cache::JsonGet)
        .Static("JsonSet", &Cache::JsonSet)
        .Static("JsonClear", &Cache::JsonClear);
}
