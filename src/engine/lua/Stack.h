/*
 * Picks at compile time, from a C++ type, how a value is pushed, tested and read on the Lua stack,
 * and builds protected calls and raw table access on top of that. Outgoing values enter through
 * detail::Push, which sends an lvalue of a native class to the pointer Traits and other values to
 * the Traits of their own type; the containers come back to it for each element. Reading takes two
 * steps, Is and then Get, and Get relies on Is having accepted the value. LuaFunction::Invoke
 * pushes its arguments and reads its result this way, and the std::function Traits wrap Invoke, so
 * callbacks follow the same path. TypeText repeats the type cases to name them in errors and
 * descriptions, so a new kind of value usually needs an entry there and in IsSpecial as well.
 */
#pragma once

// The conversion of native values to and from the Lua stack: Traits<T> for every kind of value that
// crosses, and the calls and table accesses of the handles, which convert through them.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/Object.h"
#include "engine/lua/LuaApi.h"
#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaException.h"
#include "engine/lua/LuaFunction.h"
#include "engine/lua/LuaRef.h"
#include "engine/lua/LuaTable.h"

namespace Engine::Lua {

// A byte range pushed as a Lua string.
struct ByteView {
    // The view does not own the bytes. Lua copies them when the view is pushed, so they need to
    // live only until the push returns.
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

// An object created for Lua (by a constructor): the userdata owns it.
template <class T>
struct Owned {
    // A plain pointer without a destructor: ownership passes to the userdata at the moment this is
    // pushed, through the true flag given to PushObject.
    T* object;
};

// Pushes nil as a result, and as a parameter matches nil alone, which lets an overload be chosen
// for an explicit nil.
struct Nil {};

// As the last parameter of a bound function: every argument from its place on, however many (Lua's
// "..."), nil included.
struct Rest {
    // An explicit nil keeps its place as std::monostate, so the size is the count of arguments
    // passed: 1, nil, 2 gives three values.
    std::vector<Value> values;
};

// Conversions: Push(L, v), Is(L, idx) (used to choose overloads), Get(L, idx) (after Is answered true).
template <class T>
struct Traits;

// Marks the class types that have a conversion of their own. Without its mark, std::string would
// satisfy Bindable, and detail::Push would treat an lvalue string as a native object and look up a
// bound class for it. A mark must come before the first use of Bindable on that type, since the
// answer is fixed once it has been asked for.
template <class T>
struct IsSpecial : std::false_type {};

// A native class that reaches Lua as a userdata object.
template <class T>
concept Bindable = std::is_class_v<T> && !IsSpecial<T>::value;

namespace detail {
// Declared ahead because the container Traits call it for their elements, while its definition in
// turn relies on the Traits.
template <class T>
void Push(lua_State* L, T&& v);
// The name a script sees for the type of a native value: integer, number, string, boolean, table,
// function, nil, any, a bound class's name, T[] for an array and T? when nil is taken too.
template <class T>
struct TypeText;
// The type of the Lua value at idx as a script would name it: its Lua type, or a native object's class.
std::string ValueTypeName(lua_State* L, int idx);
}  // namespace detail

// An element of an array argument that does not fit the element type.
class ElementError : public ArgumentError {
public:
    // The index counts from 1, as Lua does. The message leaves out the two type names, which a
    // handler can take from expected() and got() to word its own text.
    ElementError(std::size_t index, std::string expected, std::string got)
        : ArgumentError("element " + std::to_string(index) + " of the array has the wrong type"),
          m_expected(std::move(expected)),
          m_got(std::move(got)) {}
    const std::string& expected() const { return m_expected; }
    const std::string& got() const { return m_got; }

private:
    std::string m_expected, m_got;
};

// Scalars, enums, pointers and std::nullptr_t need no mark, because Bindable admits class types
// only.
template <class T>
struct IsSpecial<std::vector<T>> : std::true_type {};
template <class T>
struct IsSpecial<std::optional<T>> : std::true_type {};
template <class T>
struct IsSpecial<std::shared_ptr<T>> : std::true_type {};
template <class T>
struct IsSpecial<Engine::Ref<T>> : std::true_type {};
template <class F>
struct IsSpecial<std::function<F>> : std::true_type {};
template <class... T>
struct IsSpecial<std::tuple<T...>> : std::true_type {};
template <class T>
struct IsSpecial<Owned<T>> : std::true_type {};
template <>
struct IsSpecial<std::string> : std::true_type {};
template <>
struct IsSpecial<std::string_view> : std::true_type {};
template <>
struct IsSpecial<LuaRef> : std::true_type {};
template <>
struct IsSpecial<LuaFunction> : std::true_type {};
template <>
struct IsSpecial<LuaTable> : std::true_type {};
template <>
struct IsSpecial<Value> : std::true_type {};
template <>
struct IsSpecial<ByteView> : std::true_type {};
template <>
struct IsSpecial<Nil> : std::true_type {};
template <>
struct IsSpecial<Rest> : std::true_type {};
template <>
struct IsSpecial<std::monostate> : std::true_type {};

// ---- scalars

template <>
struct Traits<bool> {
    static void Push(lua_State* L, bool v) { lua_pushboolean(L, v ? 1 : 0); }
    // Strict on purpose of overload choice: lua_toboolean would take any value, but here only a
    // real boolean matches, so nil and numbers are left to other overloads.
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TBOOLEAN; }
    static bool Get(lua_State* L, int i) { return lua_toboolean(L, i) != 0; }
};

template <class T>
requires(std::is_integral_v<T> && !std::is_same_v<T, bool>) struct Traits<T> {
    // Lua numbers are doubles, so a 64-bit integer beyond 2^53 in magnitude may be rounded:
    // 9007199254740993 arrives as 9007199254740992.
    static void Push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
    // A numeric string such as "12" is refused, although lua_tonumber would convert it. Integers,
    // enums and floating-point types share this test, so it cannot tell apart overloads that
    // differ only among them.
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
    static T Get(lua_State* L, int i) {
        lua_Number d = lua_tonumber(L, i);
        // Out of range or not a number: converting would be undefined, so the call fails instead.
        constexpr auto lo = static_cast<lua_Number>(std::numeric_limits<T>::min());
        // For a 64-bit T the maximum has no exact double: 2^63 - 1 rounds up to 2^63, which no
        // longer fits the type. That is why the test below also refuses d equal to hi for such
        // types, while for a 32-bit int 2147483647 is exact and stays allowed.
        constexpr auto hi = static_cast<lua_Number>(std::numeric_limits<T>::max());
        // Written as a negated range so that NaN, for which both comparisons are false, is refused
        // too. For std::uint8_t, 255 passes while 256, 255.5 and -1 throw.
        if (!(d >= lo && d <= hi) || (sizeof(T) >= 8 && d >= hi)) {
            char text[96];
            std::snprintf(text, sizeof text, "number %.15g does not fit the integer argument",
                          static_cast<double>(d));
            throw ArgumentError(text);
        }
        // The fraction is cut toward zero: 3.7 reads as 3 and, for a signed type, -3.7 as -3.
        return static_cast<T>(d);
    }
};

template <class T>
requires std::is_floating_point_v<T>
struct Traits<T> {
    static void Push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
    // There is no fit test as for integers; reading into a float rounds the double to float
    // precision.
    static T Get(lua_State* L, int i) { return static_cast<T>(lua_tonumber(L, i)); }
};

template <class T>
requires std::is_enum_v<T>
struct Traits<T> {
    using U = std::underlying_type_t<T>;
    static void Push(lua_State* L, T v) { Traits<U>::Push(L, static_cast<U>(v)); }
    static bool Is(lua_State* L, int i) { return Traits<U>::Is(L, i); }
    // Only the range of the underlying type is checked. A number that matches no enumerator still
    // converts, so code that switches on the result has to expect it.
    static T Get(lua_State* L, int i) { return static_cast<T>(Traits<U>::Get(L, i)); }
};

// ---- texts and bytes

template <>
struct Traits<std::string> {
    static void Push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
    // Numbers are refused even though Lua could turn them into text. This also keeps Get from
    // reaching lua_tolstring with a number, which would change the stack value itself into a
    // string.
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
    static std::string Get(lua_State* L, int i) {
        std::size_t n = 0;
        // The length comes from Lua rather than from a terminator, so zero bytes inside the string
        // survive.
        const char* s = lua_tolstring(L, i, &n);
        return std::string(s, n);
    }
};

template <>
struct Traits<std::string_view> {
    static void Push(lua_State* L, std::string_view v) { lua_pushlstring(L, v.data(), v.size()); }
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
    // Valid while the value stays on the stack, that is, during the call it is an argument of.
    static std::string_view Get(lua_State* L, int i) {
        std::size_t n = 0;
        const char* s = lua_tolstring(L, i, &n);
        return {s, n};
    }
};

template <>
struct Traits<const char*> {
    // The text is taken up to its first zero byte; a null pointer becomes nil, the counterpart of
    // Get answering null for nil.
    static void Push(lua_State* L, const char* v) {
        if (v) {
            lua_pushstring(L, v);
        } else {
            lua_pushnil(L);
        }
    }
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING || lua_isnil(L, i); }
    // Points into the Lua string, so it is good only while that string stays on the stack. Nil
    // gives a null pointer, which Is lets through.
    static const char* Get(lua_State* L, int i) { return lua_tostring(L, i); }
};
// Gives string literals, whose type is an array, the same conversion as a C string.
template <std::size_t N>
struct Traits<char[N]> : Traits<const char*> {};

template <>
struct Traits<ByteView> {
    static void Push(lua_State* L, ByteView v) {
        lua_pushlstring(L, reinterpret_cast<const char*>(v.data), v.size);
    }
};

// Byte arrays are Lua strings holding the raw bytes.
template <>
struct Traits<std::vector<std::uint8_t>> {
    static void Push(lua_State* L, const std::vector<std::uint8_t>& v) {
        lua_pushlstring(L, reinterpret_cast<const char*>(v.data()), v.size());
    }
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING || lua_isnil(L, i); }
    static std::vector<std::uint8_t> Get(lua_State* L, int i) {
        std::size_t n = 0;
        const char* s = lua_tolstring(L, i, &n);
        // Nil is accepted by Is and reads as an empty array, the same result as an empty string.
        if (!s) return {};
        return std::vector<std::uint8_t>(s, s + n);
    }
};

template <>
struct Traits<Nil> {
    static void Push(lua_State* L, Nil) { lua_pushnil(L); }
    static bool Is(lua_State* L, int i) { return lua_isnil(L, i); }
    static Nil Get(lua_State*, int) { return {}; }
};
template <>
struct Traits<std::nullptr_t> {
    static void Push(lua_State* L, std::nullptr_t) { lua_pushnil(L); }
};
template <>
struct Traits<std::monostate> {
    static void Push(lua_State* L, std::monostate) { lua_pushnil(L); }
};

// ---- handles

template <>
struct Traits<LuaRef> {
    static void Push(lua_State* L, const LuaRef& v) { v.Push(L); }
    // Matches whatever is at the index, so overload choice cannot use such a parameter to rule a
    // call out.
    static bool Is(lua_State*, int) { return true; }
    static LuaRef Get(lua_State* L, int i) { return lua_isnil(L, i) ? LuaRef() : LuaRef(L, i); }
};
template <>
struct Traits<LuaFunction> {
    static void Push(lua_State* L, const LuaFunction& v) { v.Push(L); }
    // Nil passes as well and Get turns it into a default-constructed handle, so a bound function
    // taking a handle must be ready for one that holds no function.
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TFUNCTION || lua_isnil(L, i); }
    static LuaFunction Get(lua_State* L, int i) {
        return lua_isnil(L, i) ? LuaFunction() : LuaFunction(L, i);
    }
};
template <>
struct Traits<LuaTable> {
    static void Push(lua_State* L, const LuaTable& v) { v.Push(L); }
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TTABLE || lua_isnil(L, i); }
    static LuaTable Get(lua_State* L, int i) { return lua_isnil(L, i) ? LuaTable() : LuaTable(L, i); }
};

template <>
struct Traits<Value> {
    static void Push(lua_State* L, const Value& v) {
        // Visits the alternative held and uses the Traits of exactly that type, so each type in
        // Value needs a Traits with a Push.
        std::visit([L](const auto& x) { Traits<std::decay_t<decltype(x)>>::Push(L, x); }, v);
    }
    static bool Is(lua_State*, int) { return true; }
    static Value Get(lua_State* L, int i) {
        switch (lua_type(L, i)) {
            case LUA_TNIL:
            // An index past the last argument reads the same as nil.
            case LUA_TNONE:
                return std::monostate{};
            case LUA_TBOOLEAN:
                return lua_toboolean(L, i) != 0;
            case LUA_TNUMBER:
                return static_cast<double>(lua_tonumber(L, i));
            case LUA_TSTRING:
                return Traits<std::string>::Get(L, i);
            case LUA_TTABLE:
                return LuaTable(L, i);
            case LUA_TFUNCTION:
                return LuaFunction(L, i);
            // Userdata, light userdata and coroutines have no alternative of their own and stay
            // reachable as a plain handle.
            default:
                return LuaRef(L, i);
        }
    }
};

template <>
struct Traits<Rest> {
    static bool Is(lua_State*, int) { return true; }
    static Rest Get(lua_State* L, int i) {
        Rest out;
        const int top = lua_gettop(L);
        // No arguments from this place on, which is valid and gives an empty list. Otherwise, with
        // i = 3 and five values on the stack, 5 - 3 + 1 = 3 values are read. The index must be
        // counted from the bottom, as it is compared with the top.
        if (i > top) return out;
        out.values.reserve(static_cast<std::size_t>(top - i + 1));
        for (int k = i; k <= top; ++k)
            out.values.push_back(Traits<Value>::Get(L, k));
        return out;
    }
};

// ---- containers

template <class T>
requires(!std::is_same_v<T, std::uint8_t>) struct Traits<std::vector<T>> {
    static void Push(lua_State* L, const std::vector<T>& v) {
        // An empty vector becomes an empty table, not nil.
        lua_createtable(L, static_cast<int>(v.size()), 0);
        for (std::size_t k = 0; k < v.size(); ++k) {
            detail::Push(L, v[k]);
            // Moves the element from the top into the table just below it and shifts the index, so
            // v[0] lands at 1. An element pushed as nil, such as an empty optional, leaves a hole,
            // and Lua's # may then stop short of v.size().
            lua_rawseti(L, -2, static_cast<int>(k + 1));
        }
    }
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TTABLE || lua_isnil(L, i); }
    static std::vector<T> Get(lua_State* L, int i) {
        std::vector<T> out;
        if (lua_isnil(L, i)) return out;
        // An index from the top would shift once an element is pushed, so it is made absolute
        // first: -1 with four values on the stack becomes 4 - 1 + 1 = 4.
        int abs = i > 0 ? i : lua_gettop(L) + i + 1;
        // The border of the array part, without metamethods. Entries under string keys are not
        // read, and a table with holes may end at one of them.
        std::size_t n = lua_objlen(L, abs);
        out.reserve(n);
        for (std::size_t k = 1; k <= n; ++k) {
            lua_rawgeti(L, abs, static_cast<int>(k));
            if (!Traits<T>::Is(L, -1)) {
                // The name must be taken before the pop, while the offending element is still on
                // the stack.
                std::string got = detail::ValueTypeName(L, -1);
                lua_pop(L, 1);
                throw ElementError(k, detail::TypeText<T>::Name(), std::move(got));
            }
            out.push_back(Traits<T>::Get(L, -1));
            lua_pop(L, 1);
        }
        return out;
    }
};

template <class T>
struct Traits<std::optional<T>> {
    static void Push(lua_State* L, const std::optional<T>& v) {
        if (v) {
            detail::Push(L, *v);
        } else {
            lua_pushnil(L);
        }
    }
    // The nil test does not match an absent argument (LUA_TNONE); that case is left to T's own
    // test.
    static bool Is(lua_State* L, int i) { return lua_isnil(L, i) || Traits<T>::Is(L, i); }
    static std::optional<T> Get(lua_State* L, int i) {
        if (lua_isnil(L, i)) return std::nullopt;
        return Traits<T>::Get(L, i);
    }
};

template <class... T>
struct Traits<std::tuple<T...>> {
    // Also serves ResultTypes, which recognises a tuple by the presence of this member.
    static constexpr int kCount = sizeof...(T);
    static void Push(lua_State* L, const std::tuple<T...>& v) {
        // Pushes the elements left to right as separate stack values, not as a table, so a tuple
        // stands for several Lua results and takes kCount slots.
        std::apply([L](const auto&... x) { (detail::Push(L, x), ...); }, v);
    }
};

// ---- native objects

template <Bindable T>
struct Traits<T*> {
    static void Push(lua_State* L, T* p) {
        // Const is dropped because a class is registered under its plain type; Lua code therefore
        // gets the same object whether the pointer was const or not. The false flag leaves
        // ownership with the native side.
        detail::PushObject(L, const_cast<std::remove_const_t<T>*>(p),
                           detail::ClassOf<std::remove_const_t<T>>(), false);
    }
    static bool Is(lua_State* L, int i) {
        return lua_isnil(L, i) || detail::IsObject(L, i, detail::ClassOf<std::remove_const_t<T>>());
    }
    // A destroyed engine object reads as null, the way the engine's handles do.
    static T* Get(lua_State* L, int i) {
        bool ok = false, dead = false;
        void* p = detail::ToObject(L, i, detail::ClassOf<std::remove_const_t<T>>(), ok, dead);
        // Only a value of the wrong kind throws. The dead flag is not an error for a pointer,
        // unlike in the by-value Traits, where there is no null to answer.
        if (!ok)
            throw ArgumentError("expected an object of " + detail::ClassOf<std::remove_const_t<T>>().name);
        return static_cast<T*>(p);
    }
};

template <Bindable T>
struct Traits<Engine::Ref<T>> {
    // Goes through the raw pointer, so the userdata is pushed as not owned, and a Ref read back is
    // built anew from the pointer.
    static void Push(lua_State* L, const Engine::Ref<T>& r) { Traits<T*>::Push(L, r.get()); }
    static bool Is(lua_State* L, int i) { return Traits<T*>::Is(L, i); }
    static Engine::Ref<T> Get(lua_State* L, int i) { return Engine::Ref<T>(Traits<T*>::Get(L, i)); }
};

template <Bindable T>
struct Traits<std::shared_ptr<T>> {
    static void Push(lua_State* L, const std::shared_ptr<T>& p) {
        if (!p) {
            lua_pushnil(L);
            return;
        }
        // The owning flag stays false because the shared_ptr, handed along as the last argument,
        // governs the object's lifetime; deletion by the userdata as well would free it twice.
        detail::PushObject(L, const_cast<std::remove_const_t<T>*>(p.get()),
                           detail::ClassOf<std::remove_const_t<T>>(), false, p);
    }
};

template <Bindable T>
struct Traits<Owned<T>> {
    static void Push(lua_State* L, Owned<T> o) {
        detail::PushObject(L, o.object, detail::ClassOf<T>(), true);
    }
};

// A class value returned by value: Lua owns a copy.
template <Bindable T>
struct Traits<T> {
    static void Push(lua_State* L, T v) {
        if constexpr (std::is_base_of_v<Engine::Object, T>) {
            // The condition depends on T, so it fails only when this branch is chosen, that is,
            // when a type derived from Engine::Object is pushed by value.
            static_assert(!std::is_base_of_v<Engine::Object, T>, "engine objects are pushed by pointer");
        } else {
            detail::PushObject(L, new T(std::move(v)), detail::ClassOf<T>(), true);
        }
    }
    static bool Is(lua_State* L, int i) { return detail::IsObject(L, i, detail::ClassOf<T>()); }
    // Answers a reference to the object inside Lua, not a copy, so changes made through it are
    // seen by the script.
    static T& Get(lua_State* L, int i) {
        bool ok = false, dead = false;
        void* p = detail::ToObject(L, i, detail::ClassOf<T>(), ok, dead);
        // Tested before the mismatch below, so that a destroyed object is reported as destroyed
        // rather than as one of the wrong class.
        if (dead) {
            throw Engine::MissingReferenceError("The object of type " + detail::ClassOf<T>().name +
                                                " has been destroyed but you are still trying to access it.");
        }
        // Nil ends here too: a reference needs an object, so a parameter that may be nil has to be
        // a pointer.
        if (!ok || !p) throw ObjectMismatch("expected an object of " + detail::ClassOf<T>().name);
        return *static_cast<T*>(p);
    }
};

// ---- Lua functions as native callbacks

template <class R, class... A>
struct Traits<std::function<R(A...)>> {
    static void Push(lua_State* L, const std::function<R(A...)>& f);  // defined with the binder
    static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TFUNCTION || lua_isnil(L, i); }
    // A callback that calls the Lua function; once the state is gone it does nothing (and answers a
    // default value).
    static std::function<R(A...)> Get(lua_State* L, int i) {
        // Nil gives an empty std::function, which the receiver can test before calling; calling it
        // would throw std::bad_function_call.
        if (lua_isnil(L, i)) return {};
        LuaFunction fn(L, i);
        // The handle is captured by value, so the callback can outlive the call that received it,
        // and its copies share the same Lua function.
        return [fn](A... args) -> R {
            // Checked first because Invoke throws on a closed state, and a callback kept by native
            // code may well fire after that. A non-void R therefore has to be
            // default-constructible. Errors raised by the function itself still leave as
            // LuaException.
            if (!fn.valid()) {
                if constexpr (std::is_void_v<R>) {
                    return;
                } else {
                    return R{};
                }
            }
            return fn.template Invoke<R>(std::forward<A>(args)...);
        };
    }
};

namespace detail {

// Chooses by value category as well as type. A literal such as "abc" (char[4]) goes out as text;
// an lvalue of a native class goes out as a pointer Lua does not own; an rvalue of that class
// reaches Traits<D>, which moves it into a new object Lua owns. Strings, handles and containers
// are not Bindable and take the last branch even as lvalues.
template <class T>
void Push(lua_State* L, T&& v) {
    using D = std::remove_cvref_t<T>;
    if constexpr (std::is_array_v<D>) {
        Traits<const char*>::Push(L, v);
    } else if constexpr (Bindable<D> && std::is_lvalue_reference_v<T>) {
        // A reference to a native object is the object itself, not a copy.
        Traits<D*>::Push(L, const_cast<D*>(&v));
    } else {
        Traits<D>::Push(L, std::forward<T>(v));
    }
}

// Reads a call's results (from `first` to the top) as R.
template <class R>
R ReadResults(lua_State* L, int first) {
    // All results are kept, which works together with ResultCount asking lua_pcall for
    // LUA_MULTRET; a function that answers nothing gives an empty vector.
    if constexpr (std::is_same_v<R, std::vector<Value>>) {
        std::vector<Value> out;
        for (int i = first; i <= lua_gettop(L); ++i)
            out.push_back(Traits<Value>::Get(L, i));
        return out;
    } else if constexpr (std::is_same_v<R, bool>) {
        // Read by Lua's truth rules instead of Is: nil counts as false, and any number, 0
        // included, as true. A function without a return statement thus answers false rather than
        // failing.
        return lua_toboolean(L, first) != 0;
    } else {
        using D = std::remove_cvref_t<R>;
        // Invoke cuts the stack back before its caller sees the result, so a pointer into a Lua
        // string could dangle.
        static_assert(!std::is_same_v<D, std::string_view> && !std::is_same_v<D, const char*>,
                      "results outlive the stack: read them as std::string");
        // With one result requested, lua_pcall fills a missing one with nil. A function that
        // returns nothing therefore fails here for an int, but gives an empty value for types
        // whose Is accepts nil.
        if (!Traits<D>::Is(L, first))
            throw LuaException("the Lua function answered a value of type " +
                               std::string(lua_typename(L, lua_type(L, first))) + ", not the one expected");
        return Traits<D>::Get(L, first);
    }
}

// The count handed to lua_pcall, which drops surplus results or pads with nil to match it; it has
// to agree with what ReadResults reads for the same R.
template <class R>
constexpr int ResultCount() {
    if constexpr (std::is_void_v<R>) {
        return 0;
    } else if constexpr (std::is_same_v<R, std::vector<Value>>) {
        return LUA_MULTRET;
    } else {
        return 1;
    }
}

}  // namespace detail

// ---- the handles' calls and table accesses

template <class R, class... A>
R LuaFunction::Invoke(A&&... args) const {
    lua_State* L = state();
    if (!L) throw LuaException("the Lua function's state has been closed");
    // Slots are counted from here. With top = 3 the traceback handler sits at 4, the function at 5
    // and the arguments from 6 on; after the call the results start at 5, which is top + 2.
    int top = lua_gettop(L);
    detail::PushTracebackHandler(L);
    Push(L);
    (detail::Push(L, std::forward<A>(args)), ...);
    if (lua_pcall(L, static_cast<int>(sizeof...(A)), detail::ResultCount<R>(), top + 1) != 0) {
        // Text and traceback are both collected before the stack is cut, as the error value lies
        // on it.
        std::string text = detail::ErrorText(L, -1);
        std::string trace = detail::TakeTraceback(L);
        lua_settop(L, top);
        throw LuaException(text, trace);
    }
    if constexpr (std::is_void_v<R>) {
        lua_settop(L, top);
    } else {
        // Restores the stack after the result has been converted, also when ReadResults throws
        // because of a wrong type.
        struct Restore {
            lua_State* L;
            int top;
            ~Restore() { lua_settop(L, top); }
        } restore{L, top};
        return detail::ReadResults<R>(L, top + 2);
    }
}

// Nothing is answered alike for a closed state, a missing key and a value of another type. A
// number that is out of range for an integer V is different: its type passes Is, so Traits throws
// ArgumentError.
template <class V, class K>
std::optional<V> LuaTable::Get(const K& key) const {
    lua_State* L = state();
    if (!L) return std::nullopt;
    Push(L);
    detail::Push(L, key);
    lua_rawget(L, -2);
    std::optional<V> out;
    if (!lua_isnil(L, -1) && Traits<V>::Is(L, -1)) out = Traits<V>::Get(L, -1);
    // lua_rawget has replaced the key with the value, so two slots are left: the value and the
    // table.
    lua_pop(L, 2);
    return out;
}

template <class K, class V>
void LuaTable::Set(const K& key, V&& value) const {
    lua_State* L = state();
    if (!L) return;
    Push(L);
    detail::Push(L, key);
    detail::Push(L, std::forward<V>(value));
    // The table lies below key and value, hence -3, and both are consumed, leaving only the table
    // to pop. A nil value removes the entry; a nil key is a Lua error.
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

namespace detail {

// The order of the cases matters: bool is an integral type too, so it has to be tested before the
// integers. Types without a case, such as Value and LuaRef, end as "any".
template <class T>
struct TypeText {
    static std::string Name() {
        if constexpr (std::is_void_v<T>) {
            return "nil";
        } else if constexpr (std::is_same_v<T, bool>) {
            return "boolean";
        } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
            return "integer";
        } else if constexpr (std::is_floating_point_v<T>) {
            return "number";
        } else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view> ||
                             std::is_same_v<T, ByteView> || std::is_same_v<T, std::vector<std::uint8_t>> ||
                             std::is_array_v<T>) {
            return "string";
        } else if constexpr (std::is_same_v<T, Nil> || std::is_same_v<T, std::monostate> ||
                             std::is_same_v<T, std::nullptr_t>) {
            return "nil";
        } else if constexpr (std::is_same_v<T, LuaFunction>) {
            return "function";
        } else if constexpr (std::is_same_v<T, LuaTable>) {
            return "table";
        } else if constexpr (std::is_same_v<T, Rest>) {
            return "...";
        } else if constexpr (Bindable<T>) {
            return ClassOf<T>().name;
        } else {
            return "any";
        }
    }
};
// Needed beside the general pointer case, which would see a pointer to char, an integral type, and
// answer "integer?".
template <>
struct TypeText<const char*> {
    static std::string Name() { return "string?"; }
};
template <>
struct TypeText<char*> : TypeText<const char*> {};
// Names nest from the inside out: a vector of int is "integer[]", and an optional around it
// "integer[]?".
template <class T>
struct TypeText<std::vector<T>> {
    static std::string Name() {
        if constexpr (std::is_same_v<T, std::uint8_t>) {
            return "string";
        } else {
            return TypeText<std::remove_cvref_t<T>>::Name() + "[]";
        }
    }
};
template <class T>
struct TypeText<std::optional<T>> {
    static std::string Name() { return TypeText<std::remove_cvref_t<T>>::Name() + "?"; }
};
// The question mark reflects that the pointer Traits accept nil and read it as null.
template <class T>
struct TypeText<T*> {
    static std::string Name() { return TypeText<std::remove_cv_t<T>>::Name() + "?"; }
};
template <class T>
struct TypeText<Engine::Ref<T>> : TypeText<T*> {};
template <class T>
struct TypeText<std::shared_ptr<T>> {
    static std::string Name() { return TypeText<std::remove_cv_t<T>>::Name(); }
};
template <class T>
struct TypeText<Owned<T>> : TypeText<std::shared_ptr<T>> {};
template <class F>
struct TypeText<std::function<F>> {
    static std::string Name() { return "function"; }
};

// The names of what a native function answers: none for void, one per element of a tuple.
template <class R>
std::vector<std::string> ResultTypes() {
    using D = std::remove_cvref_t<R>;
    if constexpr (std::is_void_v<D>) {
        return {};
    } else if constexpr (requires { Traits<D>::kCount; }) {
        // The null pointer only carries the tuple's type, from which the lambda deduces the
        // element types without building a tuple. A tuple of int and std::string gives "integer",
        // "string".
        return []<class... E>(std::tuple<E...>*) {
            return std::vector<std::string>{TypeText<std::remove_cvref_t<E>>::Name()...};
        }(static_cast<D*>(nullptr));
    } else {
        return {TypeText<D>::Name()};
    }
}

}  // namespace detail

}  // namespace Engine::Lua
