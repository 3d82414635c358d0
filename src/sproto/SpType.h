#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sproto/SpField.h"

class SpTypeManager;

// A record type (or one of the four built-in scalar types, which have no fields).
class SpType {
public:
    using FieldList = std::vector<std::shared_ptr<SpField>>;
    using NameList = std::shared_ptr<const std::vector<std::string>>;

    explicit SpType(std::string name) : Name(std::move(name)) {}
    SpType(std::string name, int count);
    SpType(std::string name, FieldList fields);
    SpType(const SpType&) = delete;
    SpType& operator=(const SpType&) = delete;

    // Puts the field into the slot of its tag, growing the slots; a tag more than 256 slots past the
    // end raises SpTypeError "SpType:AddField f.Tag is Too Large".
    void AddField(std::shared_ptr<SpField> field);
    SpField* GetFieldByTag(int tag) const {
        if (!Fields || tag < 0 || static_cast<size_t>(tag) >= Fields->size()) return nullptr;
        return (*Fields)[static_cast<size_t>(tag)].get();
    }
    SpField* GetFieldByName(std::string_view name) const;
    // Resolves every field; true when all are resolved (or there are none).
    bool CheckAndUpdate(SpTypeManager& manager);

    // The names of the fields in tag order, computed on first use and cached; nullptr when the type
    // holds no field. The cache follows later changes of Fields (AddField, or a new slot array).
    const NameList& FiledsNames() const;
    // For the codec: slot of each tag's field in FiledsNames (-1 for an empty tag).
    const std::vector<int>& NameSlots() const;
    // Both at once.
    void NamesAndSlots(const NameList*& names, const std::vector<int>*& slots) const {
        const NameCache& cache = Names();
        names = &cache.names;
        slots = &cache.slots;
    }

    std::string Name;
    // Slot i holds the field whose tag is i, or nullptr; none when the type has no fields.
    std::optional<FieldList> Fields;

private:
    // The names and slots computed for one state of Fields. A cache is never changed once
    // published: readers may hold references into it while a later one replaces it.
    struct NameCache {
        NameList names;
        std::vector<int> slots;
        const void* fieldsData = nullptr;
        size_t fieldsSize = 0;
        bool Matches(const std::optional<FieldList>& fields) const {
            return fields ? fieldsData == fields->data() && fieldsSize == fields->size()
                          : fieldsData == nullptr && fieldsSize == 0;
        }
    };
    const NameCache& Names() const;
    const NameCache& Rebuild() const;

    mutable std::atomic<const NameCache*> mNames{nullptr};
    mutable std::mutex mNamesLock;
    mutable std::vector<std::unique_ptr<const NameCache>> mNameCaches;
};
