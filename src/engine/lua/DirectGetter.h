#pragma once

// Property getters the JIT can compile: the native half of a read that compiled Lua code calls through
// LuaJIT's FFI, next to the property's bound getter. The binder makes them (ClassBuilder::FastProperty);
// with the reference interpreter, or when a state turns them off, the property is an ordinary one.
//
// A native half is called with no lua_State and must not raise: FFI calls cannot unwind. So it only
// reads: it checks the object's box the way the bound getter checks its argument, calls the getter,
// and answers the value, or declines (NaN for a number, kDirectDecline otherwise) for anything else: a
// destroyed object, another class, an exception, a text too long. The Lua half then calls the bound
// getter, which raises the usual error. A getter routed here must read native state only: no Lua, no
// waiting.

#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/lua/LuaApi.h"
#include "engine/lua/LuaClass.h"

namespace Engine::Lua::detail {

// What a native half answers besides a number. Booleans answer 0 or 1 as their value; texts answer
// kDirectSame when the text equals the one the Lua half holds, kDirectNew when it wrote a new one.
inline constexpr std::int32_t kDirectSame = 0;
inline constexpr std::int32_t kDirectNew = 1;
inline constexpr std::int32_t kDirectDecline = 2;

// The state keeps what a native half is called with (its getter) until it closes.
struct DirectHolder {
    virtual ~DirectHolder() = default;
    std::uint64_t reads = 0;  // reads answered natively, for diagnostics and tests
};

// The object a box stands for as a pointer of class `cls`: null when the box's object is destroyed or
// finalised, or is not of that class. `box` must be the payload of one of the binding layer's own
// object userdata (the Lua half checks that).
void* BoxTargetOfBase(const Box& b, const ClassInfo& cls) noexcept;
inline void* BoxTarget(void* box, const ClassInfo& cls) noexcept {
    const auto* b = static_cast<const Box*>(box);
    if (!b || b->dead()) return nullptr;
    if (b->cls == &cls) return b->ptr;
    return BoxTargetOfBase(*b, cls);
}

// Replaces the getter of property `name` (an object's, or the class's when isStatic) with the Lua half
// of a direct read, made by factory `factory` around the native half `thunk` called with `holder`.
// Nothing changes when the state has no FFI or has direct reads turned off.
struct ClassSlot;
void SetDirect(lua_State* L, ClassSlot* slot, bool isStatic, std::string_view name, const char* factory,
               void* thunk, std::unique_ptr<DirectHolder> holder);
// Whether the state makes direct reads (Binder::DirectReads).
bool DirectReadsOn(lua_State* L);

// Replaces the getter of class property `name` with a read of the variable at `cell` of C type
// `ctype`, which the JIT compiles to a load from memory.
void SetDirectCell(lua_State* L, ClassSlot* slot, std::string_view name, const char* ctype, const void* cell);

// The C type of a variable a class property reads straight from memory: one whose value Lua gets as a
// number or a boolean (a 64-bit integer would arrive as a cdata, so it takes a native half instead).
template <class V>
constexpr const char* CellTypeOf() {
    if constexpr (std::is_same_v<V, bool>) {
        return "const bool *";
    } else if constexpr (std::is_same_v<V, float>) {
        return "const float *";
    } else if constexpr (std::is_same_v<V, double>) {
        return "const double *";
    } else if constexpr (std::is_integral_v<V> && sizeof(V) <= 4) {
        constexpr bool s = std::is_signed_v<V>;
        if constexpr (sizeof(V) == 1) return s ? "const int8_t *" : "const uint8_t *";
        if constexpr (sizeof(V) == 2) return s ? "const int16_t *" : "const uint16_t *";
        return s ? "const int32_t *" : "const uint32_t *";
    } else {
        return nullptr;
    }
}

template <class R>
constexpr const char* DirectKindOf() {
    if constexpr (std::is_same_v<R, bool>) {
        return "boolean";
    } else if constexpr (std::is_arithmetic_v<R> || std::is_enum_v<R>) {
        return "number";
    } else if constexpr (std::is_same_v<R, std::string>) {
        return "text";
    } else {
        return nullptr;
    }
}

// The native half of one getter G: Self is the class of its object (void for a class property).
template <class Self, class R, class G>
struct DirectGetter final : DirectHolder {
    static constexpr const char* kKind = DirectKindOf<R>();
    static_assert(kKind != nullptr, "a direct property answers a boolean, a number or a std::string");
    static constexpr bool kStatic = std::is_void_v<Self>;

    G get;
    const ClassInfo* cls = nullptr;  // Self's
    std::string scratch;             // a text answered by value, kept until the Lua half has copied it
    explicit DirectGetter(G g) : get(std::move(g)) {
        if constexpr (!kStatic) cls = &ClassOf<Self>();
    }

    // Calls the getter on the box's object; false when the box does not hold one of class Self.
    template <class Use>
    bool Read(void* box, Use&& use) {
        if constexpr (kStatic) {
            use(std::invoke(get));
        } else {
            void* p = BoxTarget(box, *cls);
            if (!p) return false;
            use(std::invoke(get, *static_cast<Self*>(p)));
        }
        return true;
    }

    // A number, or NaN to decline (a getter answering NaN itself then goes the bound way, to the same
    // value).
    static double Number(void* ctx, void* box) noexcept {
        try {
            auto* self = static_cast<DirectGetter*>(ctx);
            double value = std::numeric_limits<double>::quiet_NaN();
            if (!self->Read(box, [&](auto v) {
                    if constexpr (std::is_enum_v<R>) {
                        value = static_cast<double>(static_cast<std::underlying_type_t<R>>(v));
                    } else {
                        value = static_cast<double>(v);
                    }
                }))
                return std::numeric_limits<double>::quiet_NaN();
            ++self->reads;
            return value;
        } catch (...) {
            return std::numeric_limits<double>::quiet_NaN();
        }
    }

    // 1 or 0, or kDirectDecline.
    static std::int32_t Boolean(void* ctx, void* box) noexcept {
        try {
            auto* self = static_cast<DirectGetter*>(ctx);
            bool value = false;
            if (!self->Read(box, [&](bool v) { value = v; })) return kDirectDecline;
            ++self->reads;
            return value ? 1 : 0;
        } catch (...) {
            return kDirectDecline;
        }
    }

    static std::int32_t Text(void* ctx, void* box, const char* prev, std::int32_t prevLen, const char** data,
                             std::int32_t* len) noexcept {
        try {
            auto* self = static_cast<DirectGetter*>(ctx);
            const std::string* text = nullptr;
            auto keep = [&](auto&& v) {
                if constexpr (std::is_lvalue_reference_v<decltype(v)>) {
                    text = &v;
                } else {
                    self->scratch = std::move(v);
                    text = &self->scratch;
                }
            };
            if (!self->Read(box, keep)) return kDirectDecline;
            if (text->size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
                return kDirectDecline;
            ++self->reads;
            const auto n = static_cast<std::int32_t>(text->size());
            if (prev && prevLen == n && std::memcmp(prev, text->data(), text->size()) == 0)
                return kDirectSame;
            *data = text->data();
            *len = n;
            return kDirectNew;
        } catch (...) {
            return kDirectDecline;
        }
    }

    static void* Thunk() {
        if constexpr (std::is_same_v<R, std::string>) {
            return reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(&DirectGetter::Text));
        } else if constexpr (std::is_same_v<R, bool>) {
            return reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(&DirectGetter::Boolean));
        } else {
            return reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(&DirectGetter::Number));
        }
    }
};

}  // namespace Engine::Lua::detail
