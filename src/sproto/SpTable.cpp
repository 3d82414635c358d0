/*
 * Keeps key and value entries in the order they were added and finds them by a linear scan, or
 * through a hash index once there are 16 or more. Lookups go through IndexOf, and Set writes
 * through Slot, which appends a missing key. The index holds views into the entries' own strings,
 * so code that moves entries must rebuild it before the next lookup.
 */
#include "sproto/SpTable.h"

#include "sproto/SpObject.h"

int SpTable::IndexOf(std::string_view key) const {
    if (!mIndex.empty()) {
        auto it = mIndex.find(key);
        return it == mIndex.end() ? -1 : static_cast<int>(it->second);
    }
    for (size_t i = 0; i < mEntries.size(); ++i) {
        if (mEntries[i].first == key) return static_cast<int>(i);
    }
    return -1;
}

std::shared_ptr<SpObject> SpTable::Get(std::string_view key) const {
    int i = IndexOf(key);
    return i < 0 ? nullptr : mEntries[static_cast<size_t>(i)].second;
}

const SpObject* SpTable::Find(std::string_view key) const {
    int i = IndexOf(key);
    return i < 0 ? nullptr : mEntries[static_cast<size_t>(i)].second.get();
}

void SpTable::Set(std::string_view key, std::shared_ptr<SpObject> value) {
    Slot(key) = std::move(value);
}

SpRef& SpTable::Slot(std::string_view key) {
    int i = IndexOf(key);
    if (i >= 0) return mEntries[static_cast<size_t>(i)].second;
    // The index holds views into the entries' keys, which move when the vector grows.
    const bool reallocates = mEntries.size() == mEntries.capacity();
    mEntries.emplace_back(std::string(key), nullptr);
    if (mEntries.size() >= kIndexFrom) {
        if (reallocates || mIndex.empty()) {
            Reindex();
        } else {
            mIndex.emplace(mEntries.back().first, mEntries.size() - 1);
        }
    }
    return mEntries.back().second;
}

bool SpTable::Remove(std::string_view key) {
    int i = IndexOf(key);
    if (i < 0) return false;
    mEntries.erase(mEntries.begin() + i);
    // Erasing shifts the later entries, so stored positions go stale. Going from 16 entries to 15
    // leaves the index empty, which sends IndexOf back to the scan.
    mIndex.clear();
    if (mEntries.size() >= kIndexFrom) Reindex();
    return true;
}

void SpTable::Reindex() {
    mIndex.clear();
    mIndex.reserve(mEntries.size() * 2);
    for (size_t i = 0; i < mEntries.size(); ++i)
        mIndex.emplace(mEntries[i].first, i);
}
