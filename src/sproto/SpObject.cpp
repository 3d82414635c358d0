/*
 * Holds one message value as a kind, mType, and a payload, mValue, with typed access, building and
 * deep copies. Readers test the kind, the payload or both, so code that changes one must keep the
 * other in step. Insert and Append turn a value into a table or array when needed, while Set
 * leaves other kinds alone. Containers of a decoded message may be referred to without owning; Own
 * and Owning replace such pointers with ones that hold the message, so a container handed out
 * stays valid.
 */
#include "sproto/SpObject.h"

#include <charconv>
#include <cmath>

#include "runtime/GameLogger.h"
#include "sproto/SpArena.h"

SpObjectPtr SpArg::object() const {
    if (mText) return std::make_shared<SpObject>(*mText);
    return mObject;
}

namespace {
// The payload's container as an owning pointer: a container of a decoded message (which the
// message's values refer to without owning) gets a pointer that holds the message.
template <class T>
std::shared_ptr<T> Owning(const std::shared_ptr<T>& p, std::pmr::memory_resource* memory) noexcept {
    // A non-null pointer with a use count of 0 has no control block. The replacement shares the
    // message's count while pointing at the container, so holding it keeps the whole message
    // alive.
    if (!p || p.use_count() != 0) return p;
    SpArena* arena = SpArena::Of(memory);
    return arena ? std::shared_ptr<T>(arena->Owner(), p.get()) : p;
}
std::pmr::memory_resource* MemoryOf(const SpTable& t) {
    return t.Memory();
}
std::pmr::memory_resource* MemoryOf(const SpDict& d) {
    return d.Values().get_allocator().resource();
}
std::pmr::memory_resource* MemoryOf(const SpArray& a) {
    return a.get_allocator().resource();
}
template <class T>
void OwnIn(SpValue& value) noexcept {
    if (auto* p = std::get_if<std::shared_ptr<T>>(&value); p && *p && p->use_count() == 0)
        *p = Owning(*p, MemoryOf(**p));
}
}  // namespace

// Runs destructors in place and does not free the storage of the items themselves. The case
// numbers are positions in SpValue, here and in Own, so a change to the order of its alternatives
// must be carried into both.
void SpArenaDestroy(SpObject* items, size_t count) noexcept {
    for (size_t i = 0; i < count; ++i) {
        // Scalars (and nothing) have nothing to end.
        switch (items[i].mValue.index()) {
            case 0:
            case 4:
            case 6:
            case 7:
            case 9:
                break;
            default:
                items[i].~SpObject();
        }
    }
}

void SpObject::Own() noexcept {
    switch (mValue.index()) {
        case 1:
            OwnIn<SpTable>(mValue);
            break;
        case 2:
            OwnIn<SpDict>(mValue);
            break;
        case 3:
            OwnIn<SpArray>(mValue);
            break;
        default:
            break;
    }
}

// Int, long, text, boolean and byte payloads set the kind here. A container or a double leaves
// mType at its initial value; the factories below assign mType themselves.
SpObject::SpObject(SpValue value) : mValue(std::move(value)) {
    Own();
    if (std::holds_alternative<int64_t>(mValue)) {
        mType = ArgType::Long;
    } else if (std::holds_alternative<int32_t>(mValue)) {
        mType = ArgType::Int;
    } else if (std::holds_alternative<std::string>(mValue)) {
        mType = ArgType::String;
    } else if (std::holds_alternative<bool>(mValue)) {
        mType = ArgType::Boolean;
    } else if (std::holds_alternative<SpBytes>(mValue)) {
        mType = ArgType::Bytes;
    }
}

// Table arguments alternate key and value: "a", x, "b", y makes two entries, and an odd count
// throws. Kind and payload are set before the loops so that an empty list still gives an empty
// table or array.
SpObject::SpObject(ArgType kind, std::initializer_list<SpArg> args) {
    if (kind == ArgType::Table) {
        mType = ArgType::Table;
        mValue = std::make_shared<SpTable>();
        if (args.size() % 2 != 0) throw SpObjectError("SpObject: table arguments need a value for every key");
        for (auto it = args.begin(); it != args.end(); it += 2) {
            if (!it->text()) throw SpObjectError("SpObject: a table key must be text");
            Insert(*it->text(), (it + 1)->object());
        }
    } else if (kind == ArgType::Array) {
        mType = ArgType::Array;
        mValue = std::make_shared<SpArray>();
        for (const SpArg& arg : args)
            Append(arg.object());
    }
}

// Each key gets an empty slot. The key set stays fixed, so a later Insert or Set with another key
// stores nothing.
SpObjectPtr SpObject::CreateWithKeys(SpDict::KeyList keys) {
    auto obj = std::make_shared<SpObject>();
    obj->mType = ArgType::Table;
    obj->mValue = std::make_shared<SpDict>(std::move(keys));
    return obj;
}

// The count only reserves room: the array starts empty and is filled with Append, since Set by
// index cannot reach an element that does not exist yet.
SpObjectPtr SpObject::CreateArrayWithCount(int count) {
    auto obj = std::make_shared<SpObject>();
    obj->mType = ArgType::Array;
    auto list = std::make_shared<SpArray>();
    if (count > 0) list->reserve(static_cast<size_t>(count));
    obj->mValue = std::move(list);
    return obj;
}

// Goes by the payload alone, not the kind. A record built on a fixed key set gives nullptr here
// and must be read through AsSpDict.
std::shared_ptr<SpTable> SpObject::AsTable() const {
    auto p = std::get_if<std::shared_ptr<SpTable>>(&mValue);
    return p && *p ? Owning(*p, MemoryOf(**p)) : nullptr;
}

std::shared_ptr<SpDict> SpObject::AsSpDict() const {
    auto p = std::get_if<std::shared_ptr<SpDict>>(&mValue);
    return p && *p ? Owning(*p, MemoryOf(**p)) : nullptr;
}

std::shared_ptr<SpArray> SpObject::AsArray() const {
    auto p = std::get_if<std::shared_ptr<SpArray>>(&mValue);
    return p && *p ? Owning(*p, MemoryOf(**p)) : nullptr;
}

// No conversion: a Long, even a small one, logs an error and gives 0, so a result of 0 may be a
// real value or a mismatch. AsLong does convert.
int32_t SpObject::AsInt() const {
    if (mType == ArgType::Int) {
        if (auto p = std::get_if<int32_t>(&mValue)) return *p;
    }
    GameLogger::LogError("SpObject AsInt is Error");
    return 0;
}

bool SpObject::AsBoolean() const {
    if (mType == ArgType::Boolean) {
        if (auto p = std::get_if<bool>(&mValue)) return *p;
    }
    GameLogger::LogError("SpObject AsBoolean is Error");
    return false;
}

int64_t SpObject::AsLong() const {
    struct Convert {
        int64_t operator()(std::monostate) const { return 0; }
        int64_t operator()(bool v) const { return v ? 1 : 0; }
        int64_t operator()(int32_t v) const { return v; }
        int64_t operator()(int64_t v) const { return v; }
        // The upper bound is 2^63, which a double holds exactly but a signed 64-bit integer does
        // not, so it is refused; -2^63 passes. In the default rounding mode 2.5 gives 2 and 3.5
        // gives 4.
        int64_t operator()(double v) const {
            // Rounds half to even, as a numeric conversion of a fraction does.
            if (!std::isfinite(v) || v < -9.2233720368547758e18 || v >= 9.2233720368547758e18) {
                throw SpObjectError("SpObject AsLong: the number does not fit 64 bits");
            }
            return static_cast<int64_t>(std::nearbyint(v));
        }
        // Accepts spaces and tabs around the number and a leading plus, which from_chars would
        // refuse: " +42 " gives 42. Empty text, trailing characters as in 42x and numbers past 64
        // bits throw.
        int64_t operator()(const std::string& text) const {
            std::string_view s = text;
            while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
                s.remove_prefix(1);
            while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
                s.remove_suffix(1);
            if (!s.empty() && s.front() == '+') s.remove_prefix(1);
            int64_t out = 0;
            auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
            if (s.empty() || ec != std::errc() || end != s.data() + s.size()) {
                throw SpObjectError("SpObject AsLong: the text is not a decimal number: " + text);
            }
            return out;
        }
        int64_t operator()(const SpBytes&) const {
            throw SpObjectError("SpObject AsLong: bytes do not convert");
        }
        int64_t operator()(const std::shared_ptr<SpTable>&) const {
            throw SpObjectError("SpObject AsLong: a table does not convert");
        }
        int64_t operator()(const std::shared_ptr<SpDict>&) const {
            throw SpObjectError("SpObject AsLong: a table does not convert");
        }
        int64_t operator()(const std::shared_ptr<SpArray>&) const {
            throw SpObjectError("SpObject AsLong: an array does not convert");
        }
    };
    if (mType == ArgType::Long) {
        if (auto p = std::get_if<int64_t>(&mValue)) return *p;
    }
    return std::visit(Convert{}, mValue);
}

// A value of another kind becomes an empty table first and loses what it held.
void SpObject::Insert(std::string_view key, SpObjectPtr value) {
    if (!value) throw SpObjectError("SpObject: cannot store an absent value");
    if (mType != ArgType::Table) {
        mType = ArgType::Table;
        mValue = std::make_shared<SpTable>();
    }
    Set(key, std::move(value));
}

void SpObject::Append(SpObjectPtr value) {
    if (!value) throw SpObjectError("SpObject: cannot store an absent value");
    // The payload is tested too because std::get below throws on a different alternative. Whatever
    // else the value held is dropped.
    if (mType != ArgType::Array || !std::holds_alternative<std::shared_ptr<SpArray>>(mValue)) {
        mType = ArgType::Array;
        mValue = std::make_shared<SpArray>();
    }
    std::get<std::shared_ptr<SpArray>>(mValue)->push_back(std::move(value));
}

// The pointer is borrowed and lasts only while the found value is kept alive elsewhere. nullptr
// covers a missing key, an empty slot and a value that is not a table.
const SpObject* SpObject::Find(std::string_view key) const {
    if (mType != ArgType::Table) return nullptr;
    if (auto d = std::get_if<std::shared_ptr<SpDict>>(&mValue)) {
        int i = (*d)->IndexOf(key);
        return i < 0 ? nullptr : (*d)->Values()[static_cast<size_t>(i)].get();
    }
    if (auto t = std::get_if<std::shared_ptr<SpTable>>(&mValue)) return (*t)->Find(key);
    return nullptr;
}

SpObjectPtr SpObject::operator[](std::string_view key) const {
    if (mType != ArgType::Table) return nullptr;
    if (auto d = std::get_if<std::shared_ptr<SpDict>>(&mValue)) return (*d)->Get(key);
    if (auto t = std::get_if<std::shared_ptr<SpTable>>(&mValue)) return (*t)->Get(key);
    return nullptr;
}

SpObjectPtr SpObject::operator[](int index) const {
    if (mType != ArgType::Array) return nullptr;
    auto list = std::get_if<std::shared_ptr<SpArray>>(&mValue);
    if (!list || index < 0 || static_cast<size_t>(index) >= (*list)->size()) return nullptr;
    return (**list)[static_cast<size_t>(index)];
}

void SpObject::Set(std::string_view key, SpObjectPtr value) {
    // Unlike Insert, this never changes the kind: on anything but a table the new value is dropped
    // without an error.
    if (mType != ArgType::Table) return;
    if (auto d = std::get_if<std::shared_ptr<SpDict>>(&mValue)) {
        (*d)->Set(key, std::move(value));
        return;
    }
    auto t = std::get_if<std::shared_ptr<SpTable>>(&mValue);
    if (!t) {
        // A table whose payload was replaced: it gets a map again.
        mValue = std::make_shared<SpTable>();
        t = std::get_if<std::shared_ptr<SpTable>>(&mValue);
    }
    (*t)->Set(key, std::move(value));
}

void SpObject::Set(int index, SpObjectPtr value) {
    if (mType != ArgType::Array) return;
    auto list = std::get_if<std::shared_ptr<SpArray>>(&mValue);
    // Replaces existing elements only; with three elements, index 3 is ignored rather than
    // appended.
    if (!list || index < 0 || static_cast<size_t>(index) >= (*list)->size()) return;
    (**list)[static_cast<size_t>(index)] = std::move(value);
}

SpObjectPtr SpObject::DeepClone() const {
    struct Clone {
        SpObjectPtr operator()(std::monostate) const { return std::make_shared<SpObject>(); }
        SpObjectPtr operator()(const std::string& v) const { return std::make_shared<SpObject>(v); }
        SpObjectPtr operator()(const SpBytes& v) const { return std::make_shared<SpObject>(SpBytes(v)); }
        SpObjectPtr operator()(int32_t v) const { return std::make_shared<SpObject>(v); }
        SpObjectPtr operator()(int64_t v) const { return std::make_shared<SpObject>(v); }
        SpObjectPtr operator()(bool v) const { return std::make_shared<SpObject>(v); }
        SpObjectPtr operator()(double) const { return std::make_shared<SpObject>(); }
        SpObjectPtr operator()(const std::shared_ptr<SpArray>& list) const {
            auto out = CreateArrayWithCount(static_cast<int>(list->size()));
            // The reference outlives the temporary pointer because out itself owns the array.
            auto& dst = *out->AsArray();
            for (const auto& e : *list)
                dst.push_back(e ? e->DeepClone() : nullptr);
            return out;
        }
        SpObjectPtr operator()(const std::shared_ptr<SpTable>& map) const {
            auto out = std::make_shared<SpObject>();
            out->mType = ArgType::Table;
            auto dst = std::make_shared<SpTable>();
            for (const auto& [k, v] : *map)
                dst->Set(k, v ? v->DeepClone() : nullptr);
            out->mValue = std::move(dst);
            return out;
        }
        SpObjectPtr operator()(const std::shared_ptr<SpDict>& dict) const {
            // The key list is shared, not copied. KeyArray gives it in owning form, so the clone
            // of a decoded record does not depend on the original staying alive.
            auto out = CreateWithKeys(dict->KeyArray());
            auto& dst = out->AsSpDict()->Values();
            const auto& src = dict->Values();
            // One value per key, even when the slots of the original were resized by hand.
            for (size_t i = 0; i < src.size() && i < dst.size(); ++i)
                dst[i] = src[i] ? src[i]->DeepClone() : nullptr;
            return out;
        }
    };
    return std::visit(Clone{}, mValue);
}

namespace {
// The value a keyed reader reads: spObj[key], or null after the reader's error line when asked.
SpObjectPtr KeyedValue(const SpObject* spObj, std::string_view key, const char* reader, bool logNull) {
    // No object at all throws; a missing key, an empty slot and a value that is not a table all
    // count as absent.
    if (!spObj) throw SpObjectError(fmt::format("SpObject {0}: no object", reader));
    SpObjectPtr v = (*spObj)[key];
    if (!v && logNull) GameLogger::LogError(fmt::format("SpObject {0} Error, key: {1}", reader, key));
    return v;
}
}  // namespace

// The default stands in only for an absent value. One that is present but yields no text gives
// nullopt.
std::optional<std::string> SpObject::AsString(const SpObject* spObj, std::string_view key,
                                              std::optional<std::string> defaultValue, bool logNull) {
    SpObjectPtr v = KeyedValue(spObj, key, "AsString", logNull);
    if (!v) return defaultValue;
    const std::string* text = v->AsString();
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

// A present value of another kind gives 0 and an error line from the plain AsInt, not the default.
int32_t SpObject::AsInt(const SpObject* spObj, std::string_view key, int32_t defaultValue, bool logNull) {
    SpObjectPtr v = KeyedValue(spObj, key, "AsInt", logNull);
    return v ? v->AsInt() : defaultValue;
}

bool SpObject::AsBoolean(const SpObject* spObj, std::string_view key, bool defaultValue, bool logNull) {
    SpObjectPtr v = KeyedValue(spObj, key, "AsBoolean", logNull);
    return v ? v->AsBoolean() : defaultValue;
}

// A present value is converted, so text that is not a number throws instead of giving the default.
int64_t SpObject::AsLong(const SpObject* spObj, std::string_view key, int64_t defaultValue, bool logNull) {
    SpObjectPtr v = KeyedValue(spObj, key, "AsLong", logNull);
    return v ? v->AsLong() : defaultValue;
}

// An absent value gives a new empty array that is not stored in spObj, so appending to it changes
// nothing there. A present value that is not an array gives nullptr, which callers must expect.
std::shared_ptr<SpArray> SpObject::AsArray(const SpObject* spObj, std::string_view key, bool logNull) {
    SpObjectPtr v = KeyedValue(spObj, key, "AsArray", logNull);
    return v ? v->AsArray() : std::make_shared<SpArray>();
}
