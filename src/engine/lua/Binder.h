#pragma once

// Registration of native classes and functions into a Lua state.
//
//   Engine::Lua::Binder b(L);
//   b.Class<Counter>("Hollin", "Counter")
//       .Ctor<>()
//       .Ctor<int>()                                  // overloads of New, chosen by count and types
//       .Method("Add", &Counter::Add, &Counter::AddTwo)
//       .Property("value", &Counter::value)           // read-only
//       .Property("step", &Counter::step, &Counter::SetStep)
//       .StaticProperty("instance", &Counter::instance)
//       .Constant("Max", 100);
//
// Members are functions of the Lua arguments in order: a member function's object is the first
// argument (obj:Add(1) is Counter.Add(obj, 1)); free functions and lambdas take exactly what they name.
// Every call is checked against the overloads' argument counts and Lua types; a call matching none
// raises "invalid arguments to method: <class>.<name>" (or "... ctor method: <class>.New"). A native
// exception thrown by a member becomes a Lua error with the exception's text.

#include <concepts>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/Object.h"
#include "engine/lua/DirectGetter.h"
#include "engine/lua/LuaApi.h"
#include "engine/lua/LuaClass.h"
#include "engine/lua/LuaException.h"
#include "engine/lua/Stack.h"

namespace Engine::Lua {

namespace detail {

template <class F>
struct FnSig;
template <class R, class... A>
struct FnSig<R (*)(A...)> {
    using Ret = R;
    using Args = std::tuple<A...>;
};
template <class R, class... A>
struct FnSig<R (*)(A...) noexcept> : FnSig<R (*)(A...)> {};
template <class R, class C, class... A>
struct FnSig<R (C::*)(A...)> {
    using Ret = R;
    using Args = std::tuple<C&, A...>;
};
template <class R, class C, class... A>
struct FnSig<R (C::*)(A...) const> {
    using Ret = R;
    using Args = std::tuple<const C&, A...>;
};
template <class R, class C, class... A>
struct FnSig<R (C::*)(A...) noexcept> : FnSig<R (C::*)(A...)> {};
template <class R, class C, class... A>
struct FnSig<R (C::*)(A...) const noexcept> : FnSig<R (C::*)(A...) const> {};

// Lambdas and other function objects: the signature of their call operator, without the object.
template <class M>
struct CallOperator;
template <class R, class C, class... A>
struct CallOperator<R (C::*)(A...) const> {
    using Ret = R;
    using Args = std::tuple<A...>;
};
template <class R, class C, class... A>
struct CallOperator<R (C::*)(A...)> {
    using Ret = R;
    using Args = std::tuple<A...>;
};
template <class R, class C, class... A>
struct CallOperator<R (C::*)(A...) const noexcept> : CallOperator<R (C::*)(A...) const> {};
template <class R, class C, class... A>
struct CallOperator<R (C::*)(A...) noexcept> : CallOperator<R (C::*)(A...)> {};

template <class F>
requires requires {
    &F::operator();
}
struct FnSig<F> : CallOperator<decltype(&F::operator())> {};

template <class T>
struct IsObjectArg : std::bool_constant<Bindable<T>> {};
template <class T>
struct IsObjectArg<T*> : std::bool_constant<Bindable<std::remove_const_t<T>>> {};
template <class T>
struct IsObjectArg<Engine::Ref<T>> : std::true_type {};

// The class of the object an argument stands for (void when it is no object).
template <class A>
struct ObjectClass {
    using type = std::conditional_t<Bindable<A>, A, void>;
};
template <class A>
struct ObjectClass<A*> {
    using type = std::conditional_t<Bindable<std::remove_const_t<A>>, std::remove_const_t<A>, void>;
};
template <class A>
struct ObjectClass<Engine::Ref<A>> {
    using type = A;
};

template <class P>
struct Arg {
    using D = std::remove_cvref_t<P>;
    static bool Is(lua_State* L, int i) { return Traits<D>::Is(L, i); }
    static decltype(auto) Get(lua_State* L, int i) { return Traits<D>::Get(L, i); }
};

// One native function as Lua can call it.
struct Callable {
    virtual ~Callable() = default;
    int arity = 0;
    // The last parameter is a Rest: it takes any number of arguments after the first arity.
    bool variadic = false;
    // Whether the Lua arguments (1 to arity, the count already checked) fit.
    virtual bool Matches(lua_State* L) const = 0;
    // Converts the arguments, calls, pushes the results and answers their count. May throw.
    virtual int Invoke(lua_State* L) const = 0;
    // Matches and Invoke in one pass, checking each object argument once: kMismatch when the
    // arguments do not fit.
    virtual int InvokeChecked(lua_State* L) const = 0;
    static constexpr int kMismatch = -2;

    // What scripts see of the function: the type of each parameter in order (the object first for a
    // member), and of each result.
    virtual std::vector<std::string> ParamTypes() const = 0;
    virtual std::vector<std::string> ResultTypes() const = 0;
    // Whether the first parameter is the object the function is a member of (obj:Name()).
    bool self = false;
    // The parameters' names, when the registration gave them (the object's not among them).
    std::vector<std::string> names;
};

template <class F>
struct BoundCallable final : Callable {
    using Sig = FnSig<F>;
    using Args = typename Sig::Args;
    using Ret = typename Sig::Ret;
    static constexpr std::size_t N = std::tuple_size_v<Args>;
    static constexpr bool kVariadic = [] {
        if constexpr (N == 0) {
            return false;
        } else {
            return std::is_same_v<std::remove_cvref_t<std::tuple_element_t<N - 1, Args>>, Rest>;
        }
    }();

    F f;
    explicit BoundCallable(F fn) : f(std::move(fn)) {
        arity = static_cast<int>(N) - (kVariadic ? 1 : 0);
        variadic = kVariadic;
    }

    std::vector<std::string> ParamTypes() const override {
        return []<std::size_t... I>(std::index_sequence<I...>) {
            return std::vector<std::string>{
                TypeText<std::remove_cvref_t<std::tuple_element_t<I, Args>>>::Name()...};
        }
        (std::make_index_sequence<N>{});
    }
    std::vector<std::string> ResultTypes() const override { return detail::ResultTypes<Ret>(); }

    bool Matches(lua_State* L) const override {
        return [L]<std::size_t... I>(std::index_sequence<I...>) {
            return (Arg<std::tuple_element_t<I, Args>>::Is(L, static_cast<int>(I) + 1) && ...);
        }
        (std::make_index_sequence<N>{});
    }

    int InvokeChecked(lua_State* L) const override {
        bool plainFit = [L]<std::size_t... I>(std::index_sequence<I...>) {
            return ((IsObjectArg<std::remove_cvref_t<std::tuple_element_t<I, Args>>>::value ||
                     Arg<std::tuple_element_t<I, Args>>::Is(L, static_cast<int>(I) + 1)) &&
                    ...);
        }
        (std::make_index_sequence<N>{});
        if (!plainFit) return kMismatch;
        try {
            return Invoke(L);
        } catch (const ObjectMismatch&) {
            return kMismatch;
        }
    }

    int Invoke(lua_State* L) const override {
        return [ this, L ]<std::size_t... I>(std::index_sequence<I...>)->int {
            if constexpr (std::is_void_v<Ret>) {
                std::invoke(f, Arg<std::tuple_element_t<I, Args>>::Get(L, static_cast<int>(I) + 1)...);
                return 0;
            } else {
                decltype(auto) r =
                    std::invoke(f, Arg<std::tuple_element_t<I, Args>>::Get(L, static_cast<int>(I) + 1)...);
                if constexpr (!kVariadic) lua_settop(L, static_cast<int>(N));
                using R = std::remove_cvref_t<Ret>;
                if constexpr (requires { Traits<R>::kCount; }) {
                    Push(L, std::forward<decltype(r)>(r));
                    return Traits<R>::kCount;
                } else {
                    Push(L, std::forward<decltype(r)>(r));
                    return 1;
                }
            }
        }
        (std::make_index_sequence<N>{});
    }
};

// The overloads behind one Lua name, and the text of the error when none fits.
struct Overloads {
    std::string mismatch;
    std::vector<std::shared_ptr<Callable>> list;
    // What the error of a bad array element names ("method Hollin.ByteBuffer.WriteInt").
    std::string what;
    // For members taking their object first: its class, so an error can leave out the object given.
    const ClassInfo* selfClass = nullptr;
};

template <class F>
std::shared_ptr<Callable> MakeCallable(F f) {
    return std::make_shared<BoundCallable<F>>(std::move(f));
}

// Whether F's first parameter is an object of class T (or of one of its bases).
template <class T, class F>
constexpr bool TakesSelf() {
    using A = typename FnSig<F>::Args;
    if constexpr (std::tuple_size_v<A> == 0) {
        return false;
    } else {
        using O = typename ObjectClass<std::remove_cvref_t<std::tuple_element_t<0, A>>>::type;
        if constexpr (std::is_void_v<O>) {
            return false;
        } else {
            return std::is_same_v<O, T> || std::is_base_of_v<O, T>;
        }
    }
}

// Pushes a Lua function that calls the overloads (the function owns them).
void PushOverloads(lua_State* L, std::unique_ptr<Overloads> set);
// Pushes a Lua function that calls f through Protect.
void PushProtected(lua_State* L, lua_CFunction f);

// A class's place in one state.
struct ClassSlot;
enum class Member {
    Method,
    Static,
    Getter,
    Setter,
    StaticGetter,
    StaticSetter,
    Constant,
    InstanceMeta,
    ClassMeta
};

ClassSlot* BeginClass(lua_State* L, ClassInfo& cls, std::string_view module, std::string_view name);
ClassSlot* BeginLibrary(lua_State* L, std::string_view module, std::string_view name);
// Sets a member from the function (for a Constant, the value) on top of the stack (popped).
void SetMember(lua_State* L, ClassSlot* slot, Member where, std::string_view name);
// Gives the class the base's members: at once when the base is registered, else when the binding
// finishes (Binder::Finish).
void DeclareBase(lua_State* L, ClassSlot* slot, const ClassInfo& base);
const std::string& FullName(const ClassSlot* slot);

// What the reference of the scripts' interface keeps of one member (or function) as registered.
struct MemberRecord {
    Member kind = Member::Method;
    std::string name;
    std::vector<std::shared_ptr<Callable>> forms;
    std::string written;  // a raw function's signature, as its registration wrote it
    bool raw = false;
    double value = 0;  // a constant's
    std::string doc;
};
// The record of the member (made, or emptied when the name is registered again). Valid until the next
// record of the state.
MemberRecord& RecordMember(lua_State* L, ClassSlot* slot, Member where, std::string_view name);
MemberRecord* FindMember(ClassSlot* slot, Member where, std::string_view name);
MemberRecord& RecordFunction(lua_State* L, std::string_view module, std::string_view name);
void SetClassDoc(ClassSlot* slot, std::string_view doc);
// Gives the first form of the count without names the parameters' names.
void NameParams(MemberRecord& record, std::vector<std::string> names);

}  // namespace detail

template <class T>
class ClassBuilder {
public:
    ClassBuilder(lua_State* L, detail::ClassSlot* slot) : m_L(L), m_slot(slot) {}

    // The native base class, registered before or after: its members are reachable through this class
    // (once the binding finishes, when the base comes later).
    template <class B>
    ClassBuilder& Base() {
        static_assert(std::is_base_of_v<B, T>, "Base<B>() needs a base class of T");
        detail::ClassInfo& info = detail::ClassOf<T>();
        info.base = &detail::ClassOf<B>();
        info.toBase = [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); };
        detail::DeclareBase(m_L, m_slot, detail::ClassOf<B>());
        return *this;
    }

    // One constructor overload of New (Lua owns what it makes).
    template <class... A>
    ClassBuilder& Ctor() {
        static_assert(!std::is_base_of_v<Engine::Object, T>, "engine objects are made by the engine");
        m_ctors.push_back(
            detail::MakeCallable([](A... a) { return Owned<T>{new T(std::forward<A>(a)...)}; }));
        return PushConstructors();
    }
    // A constructor written as a function (a factory answering Owned<T>, T*, or a value).
    template <class... F>
    ClassBuilder& Factory(F... f) {
        (m_ctors.push_back(detail::MakeCallable(std::move(f))), ...);
        return PushConstructors();
    }

    // A method reachable from objects (obj:Name()) and from the class table; several functions are
    // overloads.
    template <class... F>
    ClassBuilder& Method(std::string_view name, F... f) {
        return Add(detail::Member::Method, name, Mismatch(name), std::move(f)...);
    }
    template <class... F>
    ClassBuilder& Overloads(std::string_view name, F... f) {
        return Method(name, std::move(f)...);
    }
    // A function of the class table (Class.Name()).
    template <class... F>
    ClassBuilder& Static(std::string_view name, F... f) {
        return Add(detail::Member::Static, name, Mismatch(name), std::move(f)...);
    }

    // An object property: read-only with a getter, read-write with a setter too. Getters and setters
    // are member functions, member data pointers or functions of the object.
    template <class G>
    ClassBuilder& Property(std::string_view name, G getter) {
        return Add(detail::Member::Getter, name, Mismatch(name), Getter(getter));
    }
    template <class G, class S>
    ClassBuilder& Property(std::string_view name, G getter, S setter) {
        Add(detail::Member::Getter, name, Mismatch(name), Getter(getter));
        Add(detail::Member::Setter, name,
            "invalid value for property: " + detail::FullName(m_slot) + "." + std::string(name),
            Setter(setter));
        m_lastKind = detail::Member::Getter;
        return *this;
    }
    // A class property: a function answering the value (or a pointer to a static variable, which is
    // then read-write unless a getter function is given).
    template <class G>
    ClassBuilder& StaticProperty(std::string_view name, G getter) {
        if constexpr (std::is_pointer_v<G> && !std::is_function_v<std::remove_pointer_t<G>>) {
            return StaticProperty(
                name, [getter] { return *getter; },
                [getter](std::remove_cvref_t<decltype(*getter)> v) { *getter = std::move(v); });
        } else {
            return Add(detail::Member::StaticGetter, name, Mismatch(name), std::move(getter));
        }
    }
    template <class G, class S>
    ClassBuilder& StaticProperty(std::string_view name, G getter, S setter) {
        Add(detail::Member::StaticGetter, name, Mismatch(name), std::move(getter));
        Add(detail::Member::StaticSetter, name,
            "invalid value for property: " + detail::FullName(m_slot) + "." + std::string(name),
            std::move(setter));
        m_lastKind = detail::Member::StaticGetter;
        return *this;
    }
    // A property scripts read on every frame (a position, whether an object is active, a label's text):
    // as Property, and with LuaJIT its reads are calls the JIT compiles (DirectGetter.h) instead of
    // calls of a native Lua function, which end a compiled trace. Errors and values are the same. The
    // getter answers a boolean, a number or a std::string, takes the object by reference, and only
    // reads native state: it must not call into Lua or wait.
    template <class G>
    ClassBuilder& FastProperty(std::string_view name, G getter) {
        Property(name, getter);
        return Direct(name, Getter(getter));
    }
    template <class G, class S>
    ClassBuilder& FastProperty(std::string_view name, G getter, S setter) {
        Property(name, getter, setter);
        return Direct(name, Getter(getter));
    }
    // The same with the getter fixed at compile time (a member function or a function of the object),
    // so the native half calls it inline: FastProperty<&Slider::value>("value", &Slider::SetValue).
    template <auto Get, class... S>
    ClassBuilder& FastProperty(std::string_view name, S... setter) {
        static_assert(sizeof...(S) <= 1, "a property has one setter");
        Property(name, Get, std::move(setter)...);
        return Direct(name, Fixed<Get>{});
    }
    // The same for a class property.
    // A pointer to a static variable of a type Lua reads as a number or a boolean is read straight from
    // memory, which costs what a table field does.
    template <class G>
    ClassBuilder& FastStaticProperty(std::string_view name, G getter) {
        StaticProperty(name, getter);
        if constexpr (std::is_pointer_v<G> && !std::is_function_v<std::remove_pointer_t<G>>) {
            using V = std::remove_cv_t<std::remove_pointer_t<G>>;
            if constexpr (detail::CellTypeOf<V>() != nullptr) {
                if (detail::DirectReadsOn(m_L))
                    detail::SetDirectCell(m_L, m_slot, name, detail::CellTypeOf<V>(), getter);
                return *this;
            }
        }
        return DirectStatic(name, StaticGetter(getter));
    }
    template <class G, class S>
    ClassBuilder& FastStaticProperty(std::string_view name, G getter, S setter) {
        StaticProperty(name, getter, setter);
        return DirectStatic(name, StaticGetter(getter));
    }

    // A numeric constant of the class: a Lua number that cannot be assigned.
    // A read-only number on the class table. It is a plain value in a table of its own, so reading it
    // costs a table lookup (which the JIT compiles), not a native call.
    ClassBuilder& Constant(std::string_view name, double value) {
        lua_pushnumber(m_L, value);
        detail::SetMember(m_L, m_slot, detail::Member::Constant, name);
        detail::RecordMember(m_L, m_slot, detail::Member::Constant, name).value = value;
        Remember(detail::Member::Constant, name);
        return *this;
    }

    // A metamethod of the objects (or, with ClassMeta, of the class table: "__call" makes the class
    // callable), given as a native function.
    template <class F>
    ClassBuilder& Meta(std::string_view event, F f) {
        return Add(detail::Member::InstanceMeta, event, Mismatch(event), std::move(f));
    }
    template <class F>
    ClassBuilder& ClassMeta(std::string_view event, F f) {
        return Add(detail::Member::ClassMeta, event, Mismatch(event), std::move(f));
    }
    // A metamethod given as a plain lua_CFunction, for members that work on the stack themselves. It
    // is called through Protect: a C++ exception it throws becomes a Lua error.
    // `signature` is what the reference shows, since a raw function has no native signature to read:
    // "(string name, integer? count) -> table?", several forms joined by " | ".
    ClassBuilder& RawMeta(std::string_view event, lua_CFunction f, bool onClass = false,
                          std::string_view signature = {}) {
        const detail::Member where = onClass ? detail::Member::ClassMeta : detail::Member::InstanceMeta;
        detail::PushProtected(m_L, f);
        detail::SetMember(m_L, m_slot, where, event);
        RecordRaw(where, event, signature);
        return *this;
    }
    ClassBuilder& RawStatic(std::string_view name, lua_CFunction f, std::string_view signature = {}) {
        detail::PushProtected(m_L, f);
        detail::SetMember(m_L, m_slot, detail::Member::Static, name);
        RecordRaw(detail::Member::Static, name, signature);
        return *this;
    }

    // A one-line description for the reference: of the member registered last, or of the class when
    // none is yet.
    ClassBuilder& Doc(std::string_view text) {
        if (detail::MemberRecord* r = Last()) {
            r->doc = std::string(text);
        } else {
            detail::SetClassDoc(m_slot, text);
        }
        return *this;
    }
    // The names of the parameters (the object's left out) of the member registered last, for the
    // reference and the errors: given to its first form of that many parameters without names yet.
    ClassBuilder& Args(std::initializer_list<std::string_view> names) {
        if (detail::MemberRecord* r = Last()) detail::NameParams(*r, {names.begin(), names.end()});
        return *this;
    }

private:
    std::string Mismatch(std::string_view name) const {
        return "invalid arguments to method: " + detail::FullName(m_slot) + "." + std::string(name);
    }

    template <class G>
    static auto Getter(G g) {
        if constexpr (std::is_member_object_pointer_v<G>) {
            return [g](const T& self) -> decltype(auto) { return (self.*g); };
        } else {
            return g;
        }
    }
    // A getter known at compile time, as a function object.
    template <auto Get>
    struct Fixed {
        using Args = typename detail::FnSig<decltype(Get)>::Args;
        using Self = std::remove_cvref_t<std::tuple_element_t<0, Args>>;
        decltype(auto) operator()(const Self& self) const { return std::invoke(Get, self); }
    };

    template <class G>
    static auto StaticGetter(G g) {
        if constexpr (std::is_pointer_v<G> && !std::is_function_v<std::remove_pointer_t<G>>) {
            return [g] { return *g; };
        } else {
            return g;
        }
    }

    template <class G>
    ClassBuilder& Direct(std::string_view name, G g) {
        using Args = typename detail::FnSig<G>::Args;
        static_assert(std::tuple_size_v<Args> == 1, "a direct getter takes its object only");
        using A = std::tuple_element_t<0, Args>;
        static_assert(std::is_reference_v<A>, "a direct getter takes its object by reference");
        using Self = std::remove_cvref_t<A>;
        static_assert(std::is_same_v<Self, T> || std::is_base_of_v<Self, T>, "a getter of this class");
        using R = std::remove_cvref_t<typename detail::FnSig<G>::Ret>;
        using H = detail::DirectGetter<Self, R, G>;
        if (!detail::DirectReadsOn(m_L)) return *this;
        detail::SetDirect(m_L, m_slot, false, name, H::kKind, H::Thunk(), std::make_unique<H>(std::move(g)));
        return *this;
    }
    template <class G>
    ClassBuilder& DirectStatic(std::string_view name, G g) {
        static_assert(std::tuple_size_v<typename detail::FnSig<G>::Args> == 0,
                      "a class getter takes nothing");
        using R = std::remove_cvref_t<typename detail::FnSig<G>::Ret>;
        using H = detail::DirectGetter<void, R, G>;
        if (!detail::DirectReadsOn(m_L)) return *this;
        detail::SetDirect(m_L, m_slot, true, name, H::kKind, H::Thunk(), std::make_unique<H>(std::move(g)));
        return *this;
    }

    template <class S>
    static auto Setter(S s) {
        if constexpr (std::is_member_object_pointer_v<S>) {
            using V = std::remove_cvref_t<decltype(std::declval<T&>().*s)>;
            return [s](T& self, V v) { self.*s = std::move(v); };
        } else {
            return s;
        }
    }

    static const char* KindWord(detail::Member where) {
        switch (where) {
            case detail::Member::Getter:
            case detail::Member::Setter:
            case detail::Member::StaticGetter:
            case detail::Member::StaticSetter:
                return "property ";
            default:
                return "method ";
        }
    }

    template <class... F>
    ClassBuilder& Add(detail::Member where, std::string_view name, std::string mismatch, F... f) {
        auto set = std::make_unique<detail::Overloads>();
        set->mismatch = std::move(mismatch);
        set->what = KindWord(where) + detail::FullName(m_slot) + "." + std::string(name);
        const bool member = where == detail::Member::Method || where == detail::Member::Getter ||
                            where == detail::Member::Setter || where == detail::Member::InstanceMeta;
        auto add = [&]<class G>(G g) {
            std::shared_ptr<detail::Callable> c = detail::MakeCallable(std::move(g));
            if constexpr (detail::TakesSelf<T, G>()) {
                if (member) {
                    c->self = true;
                    set->selfClass = &detail::ClassOf<T>();
                }
            }
            set->list.push_back(std::move(c));
        };
        (add(std::move(f)), ...);
        detail::RecordMember(m_L, m_slot, where, name).forms = set->list;
        Remember(where, name);
        detail::PushOverloads(m_L, std::move(set));
        detail::SetMember(m_L, m_slot, where, name);
        return *this;
    }

    // Constructors are collected across Ctor calls; each New rebuilt shares them.
    ClassBuilder& PushConstructors() {
        auto set = std::make_unique<detail::Overloads>();
        set->mismatch = "invalid arguments to ctor method: " + detail::FullName(m_slot) + ".New";
        set->what = "constructor " + detail::FullName(m_slot) + ".New";
        set->list = m_ctors;
        detail::RecordMember(m_L, m_slot, detail::Member::Static, "New").forms = m_ctors;
        Remember(detail::Member::Static, "New");
        detail::PushOverloads(m_L, std::move(set));
        detail::SetMember(m_L, m_slot, detail::Member::Static, "New");
        return *this;
    }

    void RecordRaw(detail::Member where, std::string_view name, std::string_view signature) {
        detail::MemberRecord& r = detail::RecordMember(m_L, m_slot, where, name);
        r.raw = true;
        r.written = std::string(signature);
        Remember(where, name);
    }

    void Remember(detail::Member where, std::string_view name) {
        m_lastKind = where;
        m_lastName = std::string(name);
        m_hasLast = true;
    }
    detail::MemberRecord* Last() {
        return m_hasLast ? detail::FindMember(m_slot, m_lastKind, m_lastName) : nullptr;
    }

    lua_State* m_L;
    detail::ClassSlot* m_slot;
    std::vector<std::shared_ptr<detail::Callable>> m_ctors;
    bool m_hasLast = false;
    detail::Member m_lastKind = detail::Member::Method;
    std::string m_lastName;
};

class Binder;
// One step of a binding: registers a class or a family of them.
using Registration = void (*)(Binder&);

// Registers classes and functions into one state. Module "" is the global table; "Hollin" (or a dotted
// path) is a table under it, made when missing.
class Binder {
public:
    explicit Binder(lua_State* L) : m_L(L) {}
    lua_State* state() const { return m_L; }

    template <class T>
    ClassBuilder<T> Class(std::string_view module, std::string_view name) {
        return ClassBuilder<T>(m_L, detail::BeginClass(m_L, detail::ClassOf<T>(), module, name));
    }
    // A table of functions and properties without objects (no metamethods of its own): use Static,
    // StaticProperty and Constant on it.
    ClassBuilder<Nil> Library(std::string_view module, std::string_view name) {
        return ClassBuilder<Nil>(m_L, detail::BeginLibrary(m_L, module, name));
    }
    // A function stored under module.name.
    template <class... F>
    void Function(std::string_view module, std::string_view name, F... f);

    // Gives the class (or any value) registered as fromModule.fromName the second name module.name; when
    // there is nothing under the first name yet, the second name is given when the binding finishes.
    void Alias(std::string_view module, std::string_view name, std::string_view fromModule,
               std::string_view fromName);

    // Completes what waits for classes registered later, so classes may be registered in any order:
    // each class registered before its base takes the base's members (and every derived class those its
    // base gained since), and the second names given early are made. Throws std::logic_error naming
    // the class when its base, or the first name of a second name, was never registered.
    void Finish();

    // Whether the properties registered from now on as FastProperty read through the JIT's direct
    // route (on by default where the runtime is LuaJIT); off, they are ordinary properties, the
    // reference a test or a benchmark compares with.
    void DirectReads(bool on);

private:
    lua_State* m_L;
};

namespace detail {
void SetModuleField(lua_State* L, std::string_view module, std::string_view name);
}

template <class... F>
void Binder::Function(std::string_view module, std::string_view name, F... f) {
    auto set = std::make_unique<detail::Overloads>();
    const std::string full =
        module.empty() ? std::string(name) : std::string(module) + "." + std::string(name);
    set->mismatch = "invalid arguments to method: " + full;
    set->what = "function " + full;
    (set->list.push_back(detail::MakeCallable(std::move(f))), ...);
    detail::RecordFunction(m_L, module, name).forms = set->list;
    detail::PushOverloads(m_L, std::move(set));
    detail::SetModuleField(m_L, module, name);
}

template <class R, class... A>
void Traits<std::function<R(A...)>>::Push(lua_State* L, const std::function<R(A...)>& f) {
    if (!f) {
        lua_pushnil(L);
        return;
    }
    auto set = std::make_unique<detail::Overloads>();
    set->mismatch = "invalid arguments to a native callback";
    set->what = "a native callback";
    set->list.push_back(detail::MakeCallable([f](A... a) -> R { return f(std::forward<A>(a)...); }));
    detail::PushOverloads(L, std::move(set));
}

}  // namespace Engine::Lua
