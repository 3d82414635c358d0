#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/EnumNames.h"
#include "engine/core/Errors.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace Engine {

class Component;
class ComponentType;
class GameObject;

// A value that does not fit the field it is given to. `path` is where it sits in the document
// (a JSON pointer such as "/children/0/components/1/fontSize"), `what` says what was expected.
class FieldError : public Engine::Error {
public:
    FieldError(std::string path, const std::string& what)
        : Engine::Error("core", path.empty() ? what : "at " + path + ": " + what), m_path(std::move(path)) {}
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
};

// What a reference field accepts: the game object itself, or a component of the given kind.
struct ReferenceWanted {
    std::string typeName;                               // for messages
    bool gameObject = false;                            // a bare path is accepted
    bool (*component)(const ComponentType&) = nullptr;  // null: no component is accepted
};

// Reads field values from a document. It knows where in the document it is (for messages), the
// bounds of the reader, and how references inside the document are turned into slots.
class FieldReader {
public:
    virtual ~FieldReader() = default;

    // The slot of the object `text` refers to, or throws a FieldError naming the current path.
    virtual int Reference(std::string_view text, const ReferenceWanted& wanted) = 0;
    virtual std::size_t maxListSize() const { return 4096; }

    [[noreturn]] void Fail(const std::string& what) const { throw FieldError(Path(), what); }
    // "a string", "an array", ... for messages.
    static const char* Describe(const nlohmann::json& value);
    [[noreturn]] void Expected(const std::string& what, const nlohmann::json& got) const {
        Fail("expected " + what + ", got " + Describe(got));
    }
    // The value of an enumeration named in its table (`aWhat`/`what`: "an ease"/"ease"); anything
    // else fails with the names it could have been. A name in `hidden` is neither accepted nor listed.
    template <class E, std::size_t N>
    E EnumValue(const EnumName<E> (&table)[N], const char* aWhat, const char* what, const nlohmann::json& v,
                std::string_view hidden = {}) const {
        if (!v.is_string()) Expected(std::string("the name of ") + aWhat, v);
        const auto& name = v.get_ref<const std::string&>();
        if (auto value = ValueOf(table, name); value && name != hidden) return *value;
        std::string known;
        for (const auto& row : table) {
            if (std::string_view(row.name) == hidden) continue;
            known += known.empty() ? "" : ", ";
            known += row.name;
        }
        Fail("unknown " + std::string(what) + " \"" + name + "\" (known: " + known + ")");
    }

    // The current JSON pointer.
    std::string Path() const;

    // Steps into a key or an index for the life of the scope.
    class Scope {
    public:
        Scope(FieldReader& reader, std::string_view key);
        Scope(FieldReader& reader, std::size_t index);
        ~Scope() { m_reader.m_path.resize(m_size); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        FieldReader& m_reader;
        std::size_t m_size;
    };

protected:
    std::string m_path;
};

// The objects of one made copy, by the slots the reader handed out.
class FieldLinks {
public:
    explicit FieldLinks(const std::vector<Object*>& objects) : m_objects(objects) {}
    Object* Get(int slot) const {
        return slot < 0 || static_cast<std::size_t>(slot) >= m_objects.size()
                   ? nullptr
                   : m_objects[static_cast<std::size_t>(slot)];
    }

private:
    const std::vector<Object*>& m_objects;
};

template <class T>
struct FieldCodec;

template <class C>
class FieldTable;

namespace detail {
template <class T>
concept HasFieldTable = requires(FieldTable<T>& t) {
    T::Fields(t);
};

template <class T>
struct IsRef : std::false_type {};
template <class T>
struct IsRef<Ref<T>> : std::true_type {};

template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};

// The value a setter takes.
template <class S>
struct SetterTraits;
template <class C, class V>
struct SetterTraits<void (C::*)(V)> {
    using Value = std::remove_cvref_t<V>;
};
template <class C, class V>
struct SetterTraits<void (C::*)(V) noexcept> {
    using Value = std::remove_cvref_t<V>;
};
template <class C, class V>
struct SetterTraits<V C::*> {
    using Value = V;
};
}  // namespace detail

// A published field's current value as scripts and tools read it: a truth value, a number (enums by
// their number), a text, a list of numbers (vectors, colours, rectangles), or an object (references).
// Values with no such form (lists, records) read as nothing.
using FieldValue = std::variant<std::monostate, bool, double, std::string, std::vector<double>, Object*>;

template <class V>
FieldValue ToFieldValue(const V& v) {
    if constexpr (std::is_same_v<V, bool>) {
        return v;
    } else if constexpr (std::is_arithmetic_v<V> || std::is_enum_v<V>) {
        return static_cast<double>(v);
    } else if constexpr (std::is_same_v<V, std::string>) {
        return v;
    } else if constexpr (std::is_same_v<V, Vector2>) {
        return std::vector<double>{v.x, v.y};
    } else if constexpr (std::is_same_v<V, Vector3>) {
        return std::vector<double>{v.x, v.y, v.z};
    } else if constexpr (std::is_same_v<V, Color>) {
        return std::vector<double>{v.r, v.g, v.b, v.a};
    } else if constexpr (std::is_same_v<V, Rect>) {
        return std::vector<double>{v.x, v.y, v.width, v.height};
    } else if constexpr (detail::IsRef<V>::value) {
        return static_cast<Object*>(v.get());
    } else {
        return std::monostate{};
    }
}

// A class's published fields: name, value type and how the value is set, in declaration order.
// Components (and the records they hold, such as a binder's items) declare theirs once in a static
// `Fields(FieldTable<C>&)`; templates, scripts and tools read the same table.
template <class C>
class FieldTable {
public:
    // Sets one read value on an object.
    using Apply = std::function<void(C&, const FieldLinks&)>;
    struct Entry {
        std::string name;
        std::string typeName;
        std::function<Apply(const nlohmann::json&, FieldReader&)> read;
        // The current value; empty when the field can only be set.
        std::function<FieldValue(const C&)> get;
    };

    // `setter`: a member function taking the value, or a data member (which is then also read).
    template <class S>
    FieldTable& Add(std::string name, S setter) {
        using V = typename detail::SetterTraits<S>::Value;
        Add<V>(std::move(name), [setter](C& object, V value) {
            if constexpr (std::is_member_function_pointer_v<S>) {
                (object.*setter)(std::move(value));
            } else {
                object.*setter = std::move(value);
            }
        });
        if constexpr (!std::is_member_function_pointer_v<S>) {
            m_entries.back().get = [setter](const C& object) { return ToFieldValue(object.*setter); };
        }
        return *this;
    }
    // How the field added last is read: a const member function or a function of the object.
    template <class G>
    FieldTable& Get(G getter) {
        if (m_entries.empty()) throw std::logic_error("Get needs a field added before it");
        m_entries.back().get = [getter](const C& object) {
            if constexpr (std::is_member_function_pointer_v<G>) {
                return ToFieldValue(std::remove_cvref_t<decltype((object.*getter)())>((object.*getter)()));
            } else {
                return ToFieldValue(std::remove_cvref_t<decltype(getter(object))>(getter(object)));
            }
        };
        return *this;
    }
    // A setter of any other shape: called as set(object, value).
    template <class V, class F>
    FieldTable& Add(std::string name, F set) {
        Entry e;
        e.name = std::move(name);
        e.typeName = FieldCodec<V>::TypeName();
        e.read = [set = std::move(set)](const nlohmann::json& json, FieldReader& reader) -> Apply {
            auto stored = FieldCodec<V>::Read(json, reader);
            return [set, stored = std::move(stored)](C& object, const FieldLinks& links) {
                set(object, FieldCodec<V>::Make(stored, links));
            };
        };
        for (const Entry& existing : m_entries) {
            if (existing.name == e.name)
                throw std::logic_error("field \"" + e.name + "\" is published twice");
        }
        m_entries.push_back(std::move(e));
        return *this;
    }

    const std::vector<Entry>& entries() const { return m_entries; }
    // The index of the named entry, or -1.
    int IndexOf(std::string_view name) const {
        for (std::size_t i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i].name == name) return static_cast<int>(i);
        }
        return -1;
    }

    // The same fields seen from a base class (the registry keeps every component's table this way).
    template <class Base>
    FieldTable<Base> As() const {
        static_assert(std::is_base_of_v<Base, C>);
        FieldTable<Base> out;
        for (const Entry& e : m_entries) {
            typename FieldTable<Base>::Entry b;
            b.name = e.name;
            b.typeName = e.typeName;
            b.read = [read = e.read](const nlohmann::json& json, FieldReader& reader) ->
                typename FieldTable<Base>::Apply {
                    return [apply = read(json, reader)](Base& object, const FieldLinks& links) {
                        apply(static_cast<C&>(object), links);
                    };
                };
            if (e.get) {
                b.get = [get = e.get](const Base& object) { return get(static_cast<const C&>(object)); };
            }
            out.m_entries.push_back(std::move(b));
        }
        return out;
    }

private:
    template <class>
    friend class FieldTable;
    std::vector<Entry> m_entries;
};

// Reads every key of a JSON object against a table: unknown keys and values of the wrong type are
// errors. The applies come back in the table's order, whatever the order of the document.
template <class C>
std::vector<typename FieldTable<C>::Apply> ReadFields(const FieldTable<C>& table,
                                                      const nlohmann::json& object, FieldReader& reader,
                                                      std::string_view skipKey = {}) {
    std::vector<std::pair<int, typename FieldTable<C>::Apply>> read;
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (!skipKey.empty() && it.key() == skipKey) continue;
        FieldReader::Scope scope(reader, it.key());
        int index = table.IndexOf(it.key());
        if (index < 0) reader.Fail("unknown field \"" + it.key() + "\"");
        read.emplace_back(index, table.entries()[static_cast<std::size_t>(index)].read(it.value(), reader));
    }
    std::sort(read.begin(), read.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<typename FieldTable<C>::Apply> out;
    out.reserve(read.size());
    for (auto& r : read)
        out.push_back(std::move(r.second));
    return out;
}

template <>
struct FieldCodec<bool> {
    using Stored = bool;
    static std::string TypeName() { return "bool"; }
    static bool Read(const nlohmann::json& v, FieldReader& r) {
        if (!v.is_boolean()) r.Expected("true or false", v);
        return v.get<bool>();
    }
    static bool Make(bool v, const FieldLinks&) { return v; }
};

template <>
struct FieldCodec<int> {
    using Stored = int;
    static std::string TypeName() { return "int"; }
    static int Read(const nlohmann::json& v, FieldReader& r);
    static int Make(int v, const FieldLinks&) { return v; }
};

template <>
struct FieldCodec<float> {
    using Stored = float;
    static std::string TypeName() { return "float"; }
    static float Read(const nlohmann::json& v, FieldReader& r);
    static float Make(float v, const FieldLinks&) { return v; }
};

template <>
struct FieldCodec<std::string> {
    using Stored = std::string;
    static std::string TypeName() { return "string"; }
    static std::string Read(const nlohmann::json& v, FieldReader& r) {
        if (!v.is_string()) r.Expected("a string", v);
        return v.get<std::string>();
    }
    static const std::string& Make(const std::string& v, const FieldLinks&) { return v; }
};

// Vectors, colours and rectangles are arrays of numbers: [x, y], [x, y] or [x, y, z], [r, g, b] or
// [r, g, b, a], [x, y, width, height].
template <>
struct FieldCodec<Vector2> {
    using Stored = Vector2;
    static std::string TypeName() { return "Vector2"; }
    static Vector2 Read(const nlohmann::json& v, FieldReader& r);
    static Vector2 Make(Vector2 v, const FieldLinks&) { return v; }
};
template <>
struct FieldCodec<Vector3> {
    using Stored = Vector3;
    static std::string TypeName() { return "Vector3"; }
    static Vector3 Read(const nlohmann::json& v, FieldReader& r);
    static Vector3 Make(Vector3 v, const FieldLinks&) { return v; }
};
template <>
struct FieldCodec<Color> {
    using Stored = Color;
    static std::string TypeName() { return "Color"; }
    static Color Read(const nlohmann::json& v, FieldReader& r);
    static Color Make(Color v, const FieldLinks&) { return v; }
};
template <>
struct FieldCodec<Rect> {
    using Stored = Rect;
    static std::string TypeName() { return "Rect"; }
    static Rect Read(const nlohmann::json& v, FieldReader& r);
    static Rect Make(Rect v, const FieldLinks&) { return v; }
};

// A reference to an object of the same document: "path/to/child" for the object, "path:Type" for
// one of its components ("" is the document's root). null leaves the handle empty.
template <class T>
struct FieldCodec<Ref<T>> {
    using Stored = int;
    static std::string TypeName() { return "reference to " + Wanted().typeName; }
    static int Read(const nlohmann::json& v, FieldReader& r) {
        if (v.is_null()) return -1;
        if (!v.is_string()) r.Expected("a reference (a path text) or null", v);
        return r.Reference(v.get_ref<const std::string&>(), Wanted());
    }
    static Ref<T> Make(int slot, const FieldLinks& links) {
        return Ref<T>(dynamic_cast<T*>(links.Get(slot)));
    }

    static const ReferenceWanted& Wanted();
};

template <class T>
struct FieldCodec<std::vector<T>> {
    using Stored = std::vector<typename FieldCodec<T>::Stored>;
    static std::string TypeName() { return "list of " + FieldCodec<T>::TypeName(); }
    static Stored Read(const nlohmann::json& v, FieldReader& r) {
        if (!v.is_array()) r.Expected("an array", v);
        if (v.size() > r.maxListSize())
            r.Fail("a list of " + std::to_string(v.size()) + " values is longer than the " +
                   std::to_string(r.maxListSize()) + " allowed");
        Stored out;
        out.reserve(v.size());
        for (std::size_t i = 0; i < v.size(); ++i) {
            FieldReader::Scope scope(r, i);
            out.push_back(FieldCodec<T>::Read(v[i], r));
        }
        return out;
    }
    static std::vector<T> Make(const Stored& stored, const FieldLinks& links) {
        std::vector<T> out;
        out.reserve(stored.size());
        for (const auto& s : stored)
            out.push_back(FieldCodec<T>::Make(s, links));
        return out;
    }
};

// A record: a plain struct with its own `Fields` table, read from a JSON object.
template <class T>
requires(detail::HasFieldTable<T> && !std::is_base_of_v<Object, T>) struct FieldCodec<T> {
    using Stored = std::vector<typename FieldTable<T>::Apply>;
    static const FieldTable<T>& Table() {
        static const FieldTable<T> table = [] {
            FieldTable<T> t;
            T::Fields(t);
            return t;
        }();
        return table;
    }
    static std::string TypeName() { return "record"; }
    static Stored Read(const nlohmann::json& v, FieldReader& r) {
        if (!v.is_object()) r.Expected("an object", v);
        return ReadFields(Table(), v, r);
    }
    static T Make(const Stored& stored, const FieldLinks& links) {
        T out{};
        for (const auto& apply : stored)
            apply(out, links);
        return out;
    }
};

}  // namespace Engine

// The reference codec asks the component registry what a named component type is.
#include "engine/core/ComponentRegistry.h"
