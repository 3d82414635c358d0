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

// Calls fn with the arguments spread out (the binding layer calls with a fixed count).
void CallSpread(const LuaFunction& fn, const MyEventHandler::Args& args) {
    if (!fn.valid()) return;
    Value v[6];
    const std::size_t n = std::min<std::size_t>(args.size(), 6);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = ToValue(args[i]);
    switch (n) {
        case 0:
            fn.Invoke();
            break;
        case 1:
            fn.Invoke(v[0]);
            break;
        case 2:
            fn.Invoke(v[0], v[1]);
            break;
        case 3:
            fn.Invoke(v[0], v[1], v[2]);
            break;
        case 4:
            fn.Invoke(v[0], v[1], v[2], v[3]);
            break;
        case 5:
            fn.Invoke(v[0], v[1], v[2], v[3], v[4]);
            break;
        default:
            fn.Invoke(v[0], v[1], v[2], v[3], v[4], v[5]);
            break;
    }
}

// A handler made from a Lua function is keyed by the function: registering and unregistering the same
// function (or two handlers made from it) name one listener.
MyEventHandler HandlerOf(LuaFunction fn) {
    if (!fn.valid()) throw std::invalid_argument("invalid arguments to ctor method: MyEventHandler.New");
    Engine::Lua::LuaRef key = fn;
    return MyEventHandler::WithKey(key, [fn](const MyEventHandler::Args& args) { CallSpread(fn, args); });
}

}  // namespace

void Register_EventDispatcher(Engine::Lua::Binder& b) {
    using Engine::Lua::Owned;
    auto regist = [](EventDispatcher& self, const std::string& evt, MyEventHandler& h) {
        self.Regist(evt, h);
    };
    auto registFn = [](EventDispatcher& self, const std::string& evt, LuaFunction fn) {
        self.Regist(evt, HandlerOf(std::move(fn)));
    };
    auto unregist = [](EventDispatcher& self, const std::string& evt, MyEventHandler& h) {
        self.UnRegist(evt, h);
    };
    auto unregistFn = [](EventDispatcher& self, const std::string& evt, LuaFunction fn) {
        self.UnRegist(evt, HandlerOf(std::move(fn)));
    };
    using E = EventDispatcher;
    using S = const std::string&;
    b.Class<EventDispatcher>("", "EventDispatcher")
        .Ctor<>()
        .StaticProperty("instance", [] { return &EventDispatcher::instance(); })
        .Method("Regist", regist, registFn)
        .Method("UnRegist", unregist, unregistFn)
        // Up to five arguments follow the event's name.
        .Method(
            "DispatchEvent", [](E& self, S evt) { self.DispatchEvent(evt, E::Args{}); },
            [](E& self, S evt, Value a) { self.DispatchEvent(evt, E::Args{a}); },
            [](E& self, S evt, Value a, Value b) {
                self.DispatchEvent(evt, E::Args{a, b});
            },
            [](E& self, S evt, Value a, Value b, Value c) {
                self.DispatchEvent(evt, E::Args{a, b, c});
            },
            [](E& self, S evt, Value a, Value b, Value c, Value d) {
                self.DispatchEvent(evt, E::Args{a, b, c, d});
            },
            [](E& self, S evt, Value a, Value b, Value c, Value d, Value e) {
                self.DispatchEvent(evt, E::Args{a, b, c, d, e});
            })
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
