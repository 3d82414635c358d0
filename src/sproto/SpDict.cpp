/*
 * Implements a record as a fixed key list plus one value slot per key, matched by position.
 * Lookups and stores go through IndexOf, a linear scan, and then touch the slot. Copying and
 * moving take the keys through KeyArray, so the new table gets the owning form of the key set.
 */
#include "sproto/SpDict.h"

#include <iterator>

#include "sproto/SpArena.h"
#include "sproto/SpObject.h"

namespace {
// Lets Keys return a reference even when there is no key list.
const std::vector<std::string> kNoKeys;
}

SpDict::SpDict(KeyList keys, std::pmr::memory_resource* memory)
    : mKeys(std::move(keys)), mValues(mKeys ? mKeys->size() : 0, memory) {}

SpDict::SpDict(const SpDict& other)
    : mKeys(other.KeyArray()),
      mValues(other.mValues.begin(), other.mValues.end(), std::pmr::get_default_resource()) {}

// The source keeps its keys and its slot count; only slot contents are moved.
SpDict::SpDict(SpDict&& other)
    : mKeys(other.KeyArray()),
      mValues(std::make_move_iterator(other.mValues.begin()), std::make_move_iterator(other.mValues.end()),
              std::pmr::get_default_resource()) {}

SpDict::KeyList SpDict::KeyArray() const {
    // A decoded record refers to its type's key set without counting; its message holds the set.
    if (!mKeys || mKeys.use_count() != 0) return mKeys;
    SpArena* arena = SpArena::Of(mValues.get_allocator().resource());
    // Shares ownership of the message but points at the key set, so the set lives as long as the
    // result.
    return arena ? KeyList(arena->Owner(), mKeys.get()) : mKeys;
}

const std::vector<std::string>& SpDict::Keys() const {
    return mKeys ? *mKeys : kNoKeys;
}

int SpDict::IndexOf(std::string_view key) const {
    if (!mKeys) return -1;
    const auto& keys = *mKeys;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == key) return static_cast<int>(i);
    }
    return -1;
}

std::shared_ptr<SpObject> SpDict::Get(std::string_view key) const {
    int i = IndexOf(key);
    return i < 0 ? nullptr : mValues[static_cast<size_t>(i)];
}

void SpDict::Set(std::string_view key, std::shared_ptr<SpObject> value) {
    int i = IndexOf(key);
    if (i >= 0) mValues[static_cast<size_t>(i)] = std::move(value);
}

bool SpDict::Remove(std::string_view key) {
    int i = IndexOf(key);
    if (i < 0) return false;
    mValues[static_cast<size_t>(i)].reset();
    return true;
}

// True with a null value means the key exists but its slot is empty.
bool SpDict::TryGetValue(std::string_view key, std::shared_ptr<SpObject>& value) const {
    int i = IndexOf(key);
    value = i < 0 ? nullptr : mValues[static_cast<size_t>(i)];
    return i >= 0;
}
