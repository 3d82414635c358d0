#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

class SpObject;

// The general map of a table value: text keys to values, enumerated in the order keys were first added.
class SpTable {
public:
    using Entry = std::pair<std::string, std::shared_ptr<SpObject>>;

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
    // Small tables are searched; large ones keep an index so filling them stays linear.
    static constexpr size_t kIndexFrom = 16;
    int IndexOf(std::string_view key) const;
    void Reindex();

    std::vector<Entry> mEntries;
    std::unordered_map<std::string_view, size_t> mIndex;
};
