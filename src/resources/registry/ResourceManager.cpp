/*
 * Translates between ids and uris with the resource table and makes objects from the assets that
 * AssetBundleMgr loads. A request by id first becomes a uri, then takes one of two paths:
 * InstantiateObject keeps a parsed template per uri and builds a new object from it each time,
 * while LoadShared keeps the finished object per type and uri. Both load through LoadAsset, which
 * logs a missing asset. Ids need Init first; requests by uri work without the table.
 */
#include "resources/registry/ResourceManager.h"

#include <string_view>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/Template.h"
#include "engine/core/Services.h"
#include "resources/AssetBundleMgr.h"
#include "runtime/GameLogger.h"

namespace {

bool EndsWithPrefab(std::string_view name) {
    constexpr std::string_view kSuffix = ".prefab";
    // The strict comparison refuses a bare ".prefab" and keeps the subtraction from wrapping
    // around on shorter names.
    return name.size() > kSuffix.size() && name.substr(name.size() - kSuffix.size()) == kSuffix;
}

}  // namespace

ResourceManager& ResourceManager::instance() {
    return Engine::Services::Get<ResourceManager>([] { return new ResourceManager(); },
                                                  [] { instance().ResetForTests(); },
                                                  Engine::Services::Lifetime::Kept);
}

void ResourceManager::Init() {
    // The map points into rows owned by the table, so it is emptied before the table that owns
    // them is replaced.
    m_urlDic.clear();
    m_resourceConfigFile = ConfigFile<ResourceConfigItem>(kTableName);
    for (const auto& [key, row] : m_resourceConfigFile.GetAllItems()) {
        // If ids 3 and 7 share a path and 3 is visited first, Uri2Id answers 3, while Id2Uri still
        // works for both.
        if (!m_urlDic.try_emplace(row->editorPath, row.get()).second)
            GameLogger::Log("name not be same, " + row->editorPath);
    }
}

const ResourceConfigItem* ResourceManager::GetResourceItem(std::int32_t resID) const {
    // The table is keyed by text, so the number is written just as ResourceConfigItem::GetKey
    // writes it.
    const ResourceConfigItem* row = m_resourceConfigFile.GetItem(std::to_string(resID));
    if (!row) GameLogger::LogError("getResourceItem error, not contain id: " + std::to_string(resID));
    return row;
}

const ResourceConfigItem* ResourceManager::GetResourceItem(const std::string& uri) const {
    auto it = m_urlDic.find(uri);
    return it == m_urlDic.end() ? nullptr : it->second;
}

std::string ResourceManager::Id2Uri(std::int32_t id) const {
    const ResourceConfigItem* row = GetResourceItem(id);
    return row ? row->editorPath : std::string();
}

std::int32_t ResourceManager::Uri2Id(const std::string& uri) const {
    const ResourceConfigItem* row = GetResourceItem(uri);
    return row ? row->id : -1;
}

std::shared_ptr<Engine::Asset> ResourceManager::LoadAsset(const std::string& uri) {
    std::shared_ptr<Engine::Asset> asset = AssetBundleMgr::instance().LoadAsset(uri);
    if (!asset) {
        const std::string why = AssetBundleMgr::instance().WhyNotFound(uri);
        // An unknown id arrives here as an empty uri, for which there is no reason to add;
        // GetResourceItem has already logged the id itself.
        GameLogger::LogError("Instantiate Error, uri:" + uri + (why.empty() ? "" : ": " + why));
    }
    return asset;
}

Engine::GameObject* ResourceManager::InstantiateObject(const std::string& uri) {
    auto it = m_templates.find(uri);
    if (it == m_templates.end()) {
        std::shared_ptr<Engine::Asset> asset = LoadAsset(uri);
        if (!asset) return nullptr;
        // Included templates come from the bundle the uri names, as within any one bundle.
        std::shared_ptr<Engine::AssetBundle> bundle =
            AssetBundleMgr::instance().LoadAssetBundle(AssetBundleMgr::BundleNameOf(uri));
        // The name goes to the bundle as it stands, without the "Assets/GameRes/" that
        // AssetBundleMgr puts before a uri. Names that do not end in ".prefab" are answered with
        // null, as are all names when the bundle did not open.
        auto source = [bundle](std::string_view name) -> std::shared_ptr<const Engine::Asset> {
            return bundle && EndsWithPrefab(name) ? bundle->LoadAsset(name) : nullptr;
        };
        std::shared_ptr<const Engine::Template> parsed = Engine::Template::Load(*asset, source);
        if (!parsed) return nullptr;  // the reason is in the log; the next call tries again
        it = m_templates.emplace(uri, std::move(parsed)).first;
    }
    return it->second->Instantiate();
}

std::shared_ptr<void> ResourceManager::LoadShared(std::type_index type, const std::string& uri,
                                                  const AnyLoader& fallback) {
    // The type is part of the key, so one uri requested as two types gives two separate objects.
    auto key = std::make_pair(type, uri);
    if (auto it = m_shared.find(key); it != m_shared.end()) return it->second;
    std::shared_ptr<Engine::Asset> asset = LoadAsset(uri);
    if (!asset) return nullptr;
    auto loader = m_loaders.find(type);
    // A registered loader goes before the fallback, so a type derived from Engine::Asset can still
    // have its own. For other types the fallback is an empty function, which leaves null here.
    const AnyLoader* make = loader != m_loaders.end() ? &loader->second : (fallback ? &fallback : nullptr);
    if (!make) {
        GameLogger::LogError("Instantiate Error, no loader for the type " + std::string(type.name()) +
                             ", uri:" + uri);
        return nullptr;
    }
    // Instantiate casts this void pointer back to T without a check. That holds because the
    // loaders are stored under typeid(T) and convert from a shared_ptr<T>; a pointer to another
    // type would be misread.
    std::shared_ptr<void> made = (*make)(asset);
    // A null result is not kept, so the next request runs the loader again.
    if (made) m_shared.emplace(std::move(key), made);
    return made;
}

void ResourceManager::SetLoader(std::type_index type, AnyLoader loader) {
    m_loaders[type] = std::move(loader);
    // This also drops objects made by the fallback before a loader was registered. Callers that
    // hold one keep it alive through their own shared_ptr.
    std::erase_if(m_shared, [type](const auto& entry) { return entry.first.first == type; });
}

void ResourceManager::FreeResource(const std::string& /*uri*/, bool /*unloadAllLoadedObjects*/) {}

void ResourceManager::FreeResource(std::int32_t resourceID, bool unloadAllLoadedObjects) {
    FreeResource(Id2Uri(resourceID), unloadAllLoadedObjects);
}

void ResourceManager::ForgetTemplates(const std::string& abName) {
    // Dropping a template is not enough to see new content: AssetBundleMgr still holds the old
    // asset until its ReplaceBundle is called. Shared objects in m_shared are not touched here.
    std::erase_if(m_templates, [&abName](const auto& entry) {
        return AssetBundleMgr::BundleNameOf(entry.first) == abName;
    });
}

void ResourceManager::ResetForTests() {
    m_urlDic.clear();
    m_resourceConfigFile = ConfigFile<ResourceConfigItem>();
    m_templates.clear();
    // Types that relied on a registered loader cannot be made again until their modules register
    // it anew.
    m_loaders.clear();
    m_shared.clear();
}
