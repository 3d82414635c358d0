#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "sproto/SpDict.h"
#include "sproto/SpErrors.h"
#include "sproto/SpRef.h"
#include "sproto/SpTable.h"

// The kind of a message value; the numbers are fixed.
enum class ArgType : int32_t {
    Table = 0,
    Array = 1,
    Boolean = 2,
    String = 3,
    Int = 4,
    Long = 5,
    Bytes = 6,
    Null = 7
};

class SpObject;
using SpObjectPtr = std::shared_ptr<SpObject>;
// The elements of an array value (each works as an SpObjectPtr, see SpRef).
using SpArray = std::pmr::vector<SpRef>;
using SpBytes = std::vector<uint8_t>;

// The payload of a value. A double (or another number the value constructor was given) has no kind
// of its own: it stays stored in a Null value.
using SpValue = std::variant<std::monostate, std::shared_ptr<SpTable>, std::shared_ptr<SpDict>,
                             std::shared_ptr<SpArray>, bool, std::string, int32_t, int64_t, SpBytes, double>;

// One argument of the table/array constructor: a key (text) or a value (an SpObject or a plain value).
class SpArg {
public:
    SpArg(std::nullptr_t) {}
    SpArg(SpObjectPtr object) : mObject(std::move(object)) {}
    SpArg(const char* text) : mText(text) {}
    SpArg(std::string text) : mText(std::move(text)) {}
    SpArg(std::string_view text) : mText(std::string(text)) {}
    template <class T>
    requires(std::is_arithmetic_v<T>) SpArg(T value);
    SpArg(SpBytes bytes);

    const std::optional<std::string>& text() const { return mText; }
    SpObjectPtr object() const;

private:
    std::optional<std::string> mText;
    SpObjectPtr mObject;
};

// A message value: a kind and a payload. Tables and arrays hold shared references to their children.
//
// A decoded value belongs to its message, which owns all its values together (see SpArena): every
// pointer that an accessor hands out (operator[], AsArray, AsSpDict, AsTable, a copy of an element)
// holds the whole message. Value() is a view of the payload: a table or array inside it is valid
// while the value itself is; copying the value (or constructing one from the payload) makes it hold
// the message too.
class SpObject {
public:
    SpObject() = default;
    SpObject(const SpObject& other) : mValue(other.mValue), mType(other.mType) { Own(); }
    SpObject(SpObject&& other) noexcept : mValue(std::move(other.mValue)), mType(other.mType) { Own(); }
    SpObject& operator=(const SpObject& other) {
        if (this != &other) {
            mValue = other.mValue;
            mType = other.mType;
            Own();
        }
        return *this;
    }
    SpObject& operator=(SpObject&& other) noexcept {
        if (this != &other) {
            mValue = std::move(other.mValue);
            mType = other.mType;
            Own();
        }
        return *this;
    }
    ~SpObject() = default;
    explicit SpObject(bool value) : mValue(value), mType(ArgType::Boolean) {}
    explicit SpObject(int32_t value) : mValue(value), mType(ArgType::Int) {}
    explicit SpObject(int64_t value) : mValue(value), mType(ArgType::Long) {}
    explicit SpObject(std::string value) : mValue(std::move(value)), mType(ArgType::String) {}
    explicit SpObject(const char* value) : mValue(std::string(value)), mType(ArgType::String) {}
    explicit SpObject(std::string_view value) : mValue(std::string(value)), mType(ArgType::String) {}
    explicit SpObject(SpBytes value) : mValue(std::move(value)), mType(ArgType::Bytes) {}
    // Any other payload: stored, but the value has no kind (Null).
    explicit SpObject(SpValue value);
    // Other numbers: a signed 64-bit integer of another spelling is a Long; anything else is stored
    // (as a double) without a kind.
    template <class T>
    requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, int32_t> &&
             !std::is_same_v<T, int64_t>) explicit SpObject(T value) {
        if constexpr (std::is_integral_v<T> && std::is_signed_v<T> && sizeof(T) == 8) {
            mValue = static_cast<int64_t>(value);
            mType = ArgType::Long;
        } else {
            mValue = static_cast<double>(value);
        }
    }
    // Table: key/value pairs, key first. Array: the elements. Any other kind: a Null value.
    SpObject(ArgType kind, std::initializer_list<SpArg> args);

    static SpObjectPtr CreateWithKeys(SpDict::KeyList keys);
    static SpObjectPtr CreateArrayWithCount(int count);

    ArgType Type() const { return mType; }
    bool IsTable() const { return mType == ArgType::Table; }
    bool IsArray() const { return mType == ArgType::Array; }
    bool IsBoolean() const { return mType == ArgType::Boolean; }
    bool IsString() const { return mType == ArgType::String; }
    bool IsInt() const { return mType == ArgType::Int; }
    bool IsLong() const { return mType == ArgType::Long; }
    bool IsBytes() const { return mType == ArgType::Bytes; }
    bool IsNull() const { return mType == ArgType::Null; }

    // The payload when it has that shape, otherwise nullptr.
    std::shared_ptr<SpTable> AsTable() const;
    std::shared_ptr<SpDict> AsSpDict() const;
    std::shared_ptr<SpArray> AsArray() const;
    const std::string* AsString() const { return std::get_if<std::string>(&mValue); }
    SpBytes* AsBytes() { return std::get_if<SpBytes>(&mValue); }
    const SpBytes* AsBytes() const { return std::get_if<SpBytes>(&mValue); }
    // Kind Int: the payload; otherwise logs "SpObject AsInt is Error" and gives 0.
    int32_t AsInt() const;
    // Kind Boolean: the payload; otherwise logs "SpObject AsBoolean is Error" and gives false.
    bool AsBoolean() const;
    // The payload converted to 64 bits; a payload that does not convert raises SpObjectError.
    int64_t AsLong() const;

    const SpValue& Value() const { return mValue; }
    // Replaces the payload and keeps the kind.
    void SetValue(SpValue value) {
        mValue = std::move(value);
        Own();
    }

    // Makes this a table (dropping any other payload) and stores the value; a fixed-key table
    // ignores keys outside its set. An absent value raises SpObjectError.
    void Insert(std::string_view key, SpObjectPtr value);
    template <class T>
    void Insert(std::string_view key, T&& value) {
        Insert(key, Wrap(std::forward<T>(value)));
    }
    // Makes this an array (dropping any other payload) and adds the element at the end.
    void Append(SpObjectPtr value);
    template <class T>
    void Append(T&& value) {
        Append(Wrap(std::forward<T>(value)));
    }

    // Tables: the value stored for the key (nullptr when absent); other kinds: nullptr.
    SpObjectPtr operator[](std::string_view key) const;
    SpObjectPtr operator[](const char* key) const { return (*this)[std::string_view(key)]; }
    SpObjectPtr operator[](const std::string& key) const { return (*this)[std::string_view(key)]; }
    // Arrays: the element at the index, nullptr outside 0..count-1; other kinds: nullptr.
    SpObjectPtr operator[](int index) const;
    // Tables only (other kinds ignore it); the storing rule of Insert, without the kind change.
    void Set(std::string_view key, SpObjectPtr value);
    // Arrays only, inside 0..count-1.
    void Set(int index, SpObjectPtr value);

    // An independent copy that shares nothing mutable with this value.
    SpObjectPtr DeepClone() const;

    // Keyed reading: spObj[key] read with the matching As function; defaultValue when the key has
    // no value (logged at error level when logNull). An absent spObj raises SpObjectError.
    static std::optional<std::string> AsString(const SpObject* spObj, std::string_view key,
                                               std::optional<std::string> defaultValue = std::nullopt,
                                               bool logNull = true);
    static int32_t AsInt(const SpObject* spObj, std::string_view key, int32_t defaultValue = 0,
                         bool logNull = true);
    static bool AsBoolean(const SpObject* spObj, std::string_view key, bool defaultValue = false,
                          bool logNull = true);
    static int64_t AsLong(const SpObject* spObj, std::string_view key, int64_t defaultValue = 0,
                          bool logNull = true);
    static std::shared_ptr<SpArray> AsArray(const SpObject* spObj, std::string_view key, bool logNull = true);

    // Fast lookup without reference counting (nullptr when absent or not a table).
    const SpObject* Find(std::string_view key) const;

    template <class T>
    static SpObjectPtr Wrap(T&& value) {
        if constexpr (std::is_same_v<std::decay_t<T>, SpObjectPtr>) {
            if (!value) throw SpObjectError("SpObject: cannot store an absent value");
            return std::forward<T>(value);
        } else if constexpr (std::is_same_v<std::decay_t<T>, SpObject>) {
            return std::make_shared<SpObject>(std::forward<T>(value));
        } else if constexpr (std::is_same_v<std::decay_t<T>, std::nullptr_t>) {
            throw SpObjectError("SpObject: cannot store an absent value");
        } else {
            return std::make_shared<SpObject>(std::forward<T>(value));
        }
    }

private:
    // The decoder fills values in place.
    friend struct SpDecodeAccess;
    friend void SpArenaDestroy(SpObject* items, size_t count) noexcept;
    template <class T, class... A>
    SpObject(ArgType type, std::in_place_type_t<T> payload, A&&... args)
        : mValue(payload, std::forward<A>(args)...), mType(type) {}
    // A table or array payload that refers into a decoded message without owning it (as the
    // message's own values do) is made to own the message.
    void Own() noexcept;

    SpValue mValue;
    ArgType mType = ArgType::Null;
};

template <class T>
requires(std::is_arithmetic_v<T>) SpArg::SpArg(T value) : mObject(std::make_shared<SpObject>(value)) {}
inline SpArg::SpArg(SpBytes bytes) : mObject(std::make_shared<SpObject>(std::move(bytes))) {}
