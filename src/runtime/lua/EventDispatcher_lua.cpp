#include <any>
#include <cstdint>
#include <string>

#include "engine/core/Object.h"
#include "engine/lua/LuaFunction.h"
#include "runtime/EventDispatcher.h"
#include "runtime/lua/Register.h"

namespace {

using Engine::Lua::LuaFunction;
using Engine::Lua::Value;

// An event argument as the scripts see it: what Lua sent comes back as it was, native numbers, texts
// and engine objects as their Lua kinds; anything else reads as nil.
Value ToValue(const std::any& a) {
    if (const Value* v = std::any_cast<Value>(&a)) return *v;
    if (const std::string* s = std::any_cast<std::string>(&a)) return *s;
    if (const char* const* c = std::any_cast<const char*>(&a)) return std::string(*c ? *c : "");
    if (const bool* b = std::any_cast<bool>(&a)) return *b;
    if (const int* i = std::any_cast<int>(&a)) return static_cast<double>(*i);
    if (const std::int64_t* l = std::any_cast<std::int64_t>(&a)) return static_cast<double>(*l);
    if (const float* f = std::any_cast<float>(&a)) return static_cast<double>(*f);
    if (const double* d = std::any_cast<double>(&a)) return *d;
    return std::monostate{};
}

// Calls fn with the arguments as one array: args[1], args[2], ... and args.n, their count, which holds
// even where an argument is nil.
void CallWithArray(const LuaFunction& fn, const MyEventHandler::Args& args) {
    lua_State* L = fn.state();
    if (!L) return;
    lua_createtable(L, static_cast<int>(std::min<std::size_t>(args.size(), 1 << 20)), 1);
    for (std::size_t i = 0; i < args.size(); ++i) {
        Engine::Lua::detail::Push(L, ToValue(args[i]));
        lua_rawseti(L, -2, static_cast<int>(i + 1));
    }
    lua_pushnumber(L, static_cast<lua_Number>(args.size()));
    lua_setfield(L, -2, "n");
    const Engine::Lua::LuaTable array(L, -1);
    lua_pop(L, 1);
    fn.Invoke(array);
}

// A handler made from a Lua function is keyed by the function: registering and unregistering the same
// function (or two handlers made from it) name one listener.
MyEventHandler HandlerOf(LuaFunction fn) {
    if (!fn.valid()) throw std::invalid_argument("invalid arguments to ctor method: MyEventHandler.New");
    Engine::Lua::LuaRef key = fn;
    return MyEventHandler::WithKey(key, [fn](const MyEventHandler::Args& args) { CallWithArray(fn, args); });
}

}  // namespace

void Register_EventDispatcher(Engine::Lua::Binder& b) {
    using Engine::Lua::Owned;
    auto regist = [](EventDispatcher& self, const std::string& evt, MyEventHandler& h) {
        self.Regist(evt, h);
    };
    // An absent handler (nil) is ignored, as a native caller's empty one is.
    auto registFn = [](EventDispatcher& self, const std::string& evt, LuaFunction fn) {
        if (fn.valid()) self.Regist(evt, HandlerOf(std::move(fn)));
    };
    auto unregist = [](EventDispatcher& self, const std::string& evt, MyEventHandler& h) {
        self.UnRegist(evt, h);
    };
    auto unregistFn = [](EventDispatcher& self, const std::string& evt, LuaFunction fn) {
        if (fn.valid()) self.UnRegist(evt, HandlerOf(std::move(fn)));
    };
    using E = EventDispatcher;
    using S = const std::string&;
    b.Class<EventDispatcher>("", "EventDispatcher")
        .Doc("Named events: handlers registered for a name hear every dispatch of it.")
        .Ctor<>()
        .StaticProperty("instance", [] { return &EventDispatcher::instance(); })
        .Method("Regist", regist, registFn)
        .Args({"evt", "handler"})
        .Args({"evt", "handler"})
        .Method("UnRegist", unregist, unregistFn)
        .Args({"evt", "handler"})
        .Args({"evt", "handler"})
        // Any number of values follow the event's name.
        .Method("DispatchEvent",
                [](E& self, S evt, Engine::Lua::Rest rest) {
                    E::Args args;
                    args.reserve(rest.values.size());
                    for (Value& v : rest.values)
                        args.emplace_back(std::move(v));
                    self.DispatchEvent(evt, args);
                })
        .Args({"evt"})
        .Doc("Calls the event's handlers with the values that follow its name.")
        .Method("ClearEvents", &EventDispatcher::ClearEvents);
}

void Register_MyEventHandler(Engine::Lua::Binder& b) {
    using Engine::Lua::Owned;
    auto make = [](LuaFunction fn) {
        return Owned<MyEventHandler>{new MyEventHandler(HandlerOf(std::move(fn)))};
    };
    // MyEventHandler(fn) and MyEventHandler.New(fn) both make one.
    b.Class<MyEventHandler>("", "MyEventHandler")
        .Factory(make)
        .ClassMeta("__call", [make](Engine::Lua::Value, LuaFunction fn) { return make(std::move(fn)); });
}
