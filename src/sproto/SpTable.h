#pragma once

#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "sproto/SpRef.h"

class SpObject;

// The general map of a table value: text keys to values, enumerated in the order keys were first added.
class SpTable {
public:
    using Entry = std::pair<std::string, SpRef>;

    explicit SpTable(std::pmr::memory_resource* memory = std::pmr::get_default_resource())
        : mEntries(memory) {}
    SpTable(const SpTable& other) : mEntries(other.mEntries, std::pmr::get_default_resource()) {
        if (mEntries.size() >= kIndexFrom) Reindex();
    }
    SpTable& operator=(const SpTable&) = delete;
    // The memory its entries are kept in.
    std::pmr::memory_resource* Memory() const { return mEntries.get_allocator().resource(); }

    // The value stored for the key, or nullptr.
    std::shared_ptr<SpObject> Get(std::string_view key) const;
    const SpObject* Find(std::string_view key) const;
    // Adds the key or replaces its value.
    void Set(std::string_view key, std::shared_ptr<SpObject> value);
    bool Remove(std::string_view key);
    bool ContainsKey(std::string_view key) const { return IndexOf(key) >= 0; }
    int Count() const { return static_cast<int>(mEntries.size()); }

    auto begin() const { return mEntries.begin(); }
    auto end() const { return mEntries.end(); }

private:
    friend struct SpDecodeAccess;

    // Small tables are searched; large ones keep an index so filling them stays linear.
    static constexpr size_t kIndexFrom = 16;
    int IndexOf(std::string_view key) const;
    void Reindex();
    // The entry of the key, added (empty) when missing.
    SpRef& Slot(std::string_view key);

    std::pmr::vector<Entry> mEntries;
    std::unordered_map<std::string_view, size_t> mIndex;
};
