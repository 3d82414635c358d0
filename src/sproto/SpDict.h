#pragma once

#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

#include "sproto/SpRef.h"

class SpObject;

// A table with a fixed key set (normally a record type's field names, shared with the type). Slot i
// holds the value of key i; keys are never added or removed.
class SpDict {
public:
    using KeyList = std::shared_ptr<const std::vector<std::string>>;

    using ValueList = std::pmr::vector<SpRef>;

    // The values are kept in the given memory (the decoder passes the arena of its message).
    explicit SpDict(KeyList keys, std::pmr::memory_resource* memory = std::pmr::get_default_resource());
    // Copies keep their values on the heap, whatever memory the original uses.
    SpDict(const SpDict& other);
    SpDict(SpDict&& other);
    SpDict& operator=(const SpDict&) = delete;
    SpDict& operator=(SpDict&&) = delete;

    const std::vector<std::string>& Keys() const;
    // The key set, held for as long as the pointer is (for a decoded record: with its message).
    KeyList KeyArray() const;
    ValueList& Values() { return mValues; }
    const ValueList& Values() const { return mValues; }

    // The slot of the key (ordinal comparison), -1 when the key is not in the set.
    int IndexOf(std::string_view key) const;
    std::shared_ptr<SpObject> operator[](std::string_view key) const { return Get(key); }
    std::shared_ptr<SpObject> Get(std::string_view key) const;
    // Stores into the key's slot; a key outside the set is ignored.
    void Set(std::string_view key, std::shared_ptr<SpObject> value);
    void Add(std::string_view key, std::shared_ptr<SpObject> value) { Set(key, std::move(value)); }
    bool ContainsKey(std::string_view key) const { return IndexOf(key) >= 0; }
    // Empties the key's slot; true when the key is in the set.
    bool Remove(std::string_view key);
    bool TryGetValue(std::string_view key, std::shared_ptr<SpObject>& value) const;
    int Count() const { return static_cast<int>(mValues.size()); }

    auto begin() const { return mValues.begin(); }
    auto end() const { return mValues.end(); }

private:
    friend struct SpDecodeAccess;

    KeyList mKeys;
    ValueList mValues;
};
