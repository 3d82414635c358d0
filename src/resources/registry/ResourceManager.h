#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <typeindex>
#include <utility>

#include "config/ConfigFile.h"
#include "engine/assets/Asset.h"
#include "resources/registry/ResourceConfigItem.h"

namespace Engine {
class GameObject;
class Template;
}  // namespace Engine

// The registry of the game's assets by numeric id: the "resources" table of the configuration bundle
// turns ids into uris and back, and assets are made by id or by uri.
//
// Scene objects are made from their templates: every call gives a new object in the active scene,
// while the template itself is read once per asset. Other types are shared: the first request for a
// uri makes the object and later ones get the same. A module teaches the registry a type with
// RegisterLoader; a type derived from Engine::Asset needs no loader and is the loaded asset itself.
class ResourceManager {
public:
    // The table's name in the configuration bundle.
    static constexpr const char* kTableName = "resources";

    static ResourceManager& instance();

    // Loads the resource table. The first row of an editorPath serves the reverse lookup.
    void Init();

    // The row of the id; null (with an error in the log) when the table has none.
    const ResourceConfigItem* GetResourceItem(std::int32_t resID) const;
    // The row of the uri; null when the table has none.
    const ResourceConfigItem* GetResourceItem(const std::string& uri) const;

    // The uri of the id, or "" (after the error of GetResourceItem).
    std::string Id2Uri(std::int32_t id) const;
    // The id of the uri, or -1.
    std::int32_t Uri2Id(const std::string& uri) const;

    // What a request for T answers: a scene object belongs to the scene, anything else is shared.
    template <class T>
    using Handle =
        std::conditional_t<std::is_same_v<T, Engine::GameObject>, Engine::GameObject*, std::shared_ptr<T>>;

    template <class T>
    Handle<T> Instantiate(std::int32_t id) {
        return Instantiate<T>(Id2Uri(id));
    }
    template <class T>
    Handle<T> Instantiate(const std::string& uri) {
        if constexpr (std::is_same_v<T, Engine::GameObject>) {
            return InstantiateObject(uri);
        } else {
            return std::static_pointer_cast<T>(LoadShared(std::type_index(typeid(T)), uri, AssetCast<T>()));
        }
    }
    // A new scene object from the template of the id.
    Engine::GameObject* InstantiateGameObject(std::int32_t id) { return Instantiate<Engine::GameObject>(id); }

    // Assets and bundles stay loaded for the life of the process: these release nothing. The id forms
    // resolve the id, so an unknown one is logged.
    void FreeResource(const std::string& uri, bool unloadAllLoadedObjects = false);
    void FreeResource(std::int32_t resourceID, bool unloadAllLoadedObjects = false);

    // Makes a T from a loaded asset; null when the asset is not one (the loader says why in the log).
    template <class T>
    using Loader = std::function<std::shared_ptr<T>(const std::shared_ptr<Engine::Asset>& asset)>;
    // Teaches the registry how to make a T. A second loader for the same type replaces the first and
    // forgets the objects the first one made.
    template <class T>
    void RegisterLoader(Loader<T> loader) {
        static_assert(!std::is_same_v<T, Engine::GameObject>, "scene objects are made from their templates");
        SetLoader(std::type_index(typeid(T)),
                  [loader = std::move(loader)](const std::shared_ptr<Engine::Asset>& asset)
                      -> std::shared_ptr<void> { return loader(asset); });
    }

    // The loaded table, keyed by id text, and the rows by editorPath.
    ConfigFile<ResourceConfigItem> m_resourceConfigFile;
    std::map<std::string, const ResourceConfigItem*, std::less<>> m_urlDic;

    // Forgets the templates read from the bundle of that name ("ui.bundle"), so the next object made
    // from one of them reads it again: a development run's layout saved while the game plays.
    void ForgetTemplates(const std::string& abName);

    // Forgets the table, the templates, the loaders and the shared objects (tests).
    void ResetForTests();

private:
    using AnyLoader = std::function<std::shared_ptr<void>(const std::shared_ptr<Engine::Asset>&)>;

    ResourceManager() = default;

    // For an asset type without a loader: the asset itself when it is one.
    template <class T>
    static AnyLoader AssetCast() {
        if constexpr (std::is_base_of_v<Engine::Asset, T>) {
            return [](const std::shared_ptr<Engine::Asset>& asset) -> std::shared_ptr<void> {
                return std::dynamic_pointer_cast<T>(asset);
            };
        } else {
            return {};
        }
    }

    std::shared_ptr<Engine::Asset> LoadAsset(const std::string& uri);
    Engine::GameObject* InstantiateObject(const std::string& uri);
    std::shared_ptr<void> LoadShared(std::type_index type, const std::string& uri, const AnyLoader& fallback);
    void SetLoader(std::type_index type, AnyLoader loader);

    std::map<std::string, std::shared_ptr<const Engine::Template>, std::less<>> m_templates;
    std::map<std::type_index, AnyLoader> m_loaders;
    std::map<std::pair<std::type_index, std::string>, std::shared_ptr<void>> m_shared;
};
