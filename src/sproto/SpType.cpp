/*
 * Places fields into slots by tag, binds them to the types they name, and derives the name list
 * and tag-to-name slots. Names serves the derived data from an atomic pointer without locking
 * while the slot array's address and size still match; otherwise Rebuild makes a new cache under
 * the lock. Replaced caches stay owned by the type, so references already handed out live as long
 * as it does.
 */
#include "sproto/SpType.h"

#include <unordered_map>

#include "sproto/SpErrors.h"
#include "sproto/SpTypeManager.h"

bool SpField::CheckAndUpdate(SpTypeManager& manager) {
    if (Type) return true;
    // The pointer is borrowed: the field does not keep the type alive, the manager's maps do.
    Type = manager.GetTypeNoCheck(TypeName).get();
    return Type != nullptr;
}

SpType::SpType(std::string name, int count) : Name(std::move(name)) {
    Fields.emplace(static_cast<size_t>(count > 0 ? count : 0));
}

SpType::SpType(std::string name, FieldList fields) : Name(std::move(name)) {
    if (!fields.empty()) Fields = std::move(fields);
}

void SpType::AddField(std::shared_ptr<SpField> field) {
    if (!field) return;
    if (!Fields) Fields.emplace(1);
    const int64_t t = field->Tag;
    const int64_t n = static_cast<int64_t>(Fields->size());
    if (t < 0) throw SpTypeError("SpType:AddField f.Tag is Negative");
    // With 4 slots, tag 260 is accepted and grows them to 261, while tag 261 throws.
    if (t > n && t - n > 256) throw SpTypeError("SpType:AddField f.Tag is Too Large");
    if (t >= n) Fields->resize(static_cast<size_t>(t + 1));
    (*Fields)[static_cast<size_t>(t)] = std::move(field);
    // A field replaced in its slot changes neither the size nor the storage of the slots.
    std::lock_guard guard(mNamesLock);
    mNames.store(nullptr, std::memory_order_release);
}

SpField* SpType::GetFieldByName(std::string_view name) const {
    if (!Fields) return nullptr;
    for (const auto& f : *Fields) {
        if (f && f->Name == name) return f.get();
    }
    return nullptr;
}

bool SpType::CheckAndUpdate(SpTypeManager& manager) {
    if (!Fields || Fields->empty()) return true;
    bool complete = true;
    for (const auto& f : *Fields) {
        // No early exit: the fields after an unresolved one still get their types.
        if (f && !f->CheckAndUpdate(manager)) complete = false;
    }
    return complete;
}

const SpType::NameCache& SpType::Names() const {
    const NameCache* cache = mNames.load(std::memory_order_acquire);
    if (cache && cache->Matches(Fields)) return *cache;
    return Rebuild();
}

const SpType::NameCache& SpType::Rebuild() const {
    std::lock_guard guard(mNamesLock);
    // Another thread may have published a matching cache while this one waited for the lock.
    const NameCache* current = mNames.load(std::memory_order_acquire);
    if (current && current->Matches(Fields)) return *current;
    auto cache = std::make_unique<NameCache>();
    if (Fields) {
        cache->fieldsData = Fields->data();
        cache->fieldsSize = Fields->size();
        auto names = std::make_shared<std::vector<std::string>>();
        for (const auto& f : *Fields) {
            if (f) names->push_back(f->Name);
        }
        // Each tag stores under the first key of its field's name, as a store by name would.
        std::unordered_map<std::string_view, int> first;
        for (size_t i = 0; i < names->size(); ++i)
            first.emplace((*names)[i], static_cast<int>(i));
        // Names skip empty tags: "id" at tag 0 and "name" at tag 2 give slots 0, -1, 1. Were both
        // named "id", tag 2 would get slot 0 as well.
        cache->slots.assign(Fields->size(), -1);
        for (size_t tag = 0; tag < Fields->size(); ++tag) {
            const auto& f = (*Fields)[tag];
            if (f) cache->slots[tag] = first.at(f->Name);
        }
        if (!names->empty()) cache->names = std::move(names);
    }
    const NameCache* published = cache.get();
    // Ownership comes before publishing, so a throwing push_back cannot leave readers with a freed
    // cache.
    mNameCaches.push_back(std::move(cache));
    mNames.store(published, std::memory_order_release);
    return *published;
}

const SpType::NameList& SpType::FiledsNames() const {
    return Names().names;
}

const std::vector<int>& SpType::NameSlots() const {
    return Names().slots;
}
