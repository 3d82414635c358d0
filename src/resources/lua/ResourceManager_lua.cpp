/*
 * Makes the resource registry and its rows available to Lua scripts. Both ways of getting the
 * registry lead to the same C++ object, and the rows are what GetResourceItem returns.
 */
#include "engine/core/GameObject.h"
#include "resources/lua/Register.h"
#include "resources/registry/ResourceManager.h"

// One registry per process: New answers it too. Its rows are read-only for the scripts.
void Register_ResourceManager(Engine::Lua::Binder& b) {
    b.Class<ResourceConfigItem>("", "ResourceConfigItem")
        .Property("id", &ResourceConfigItem::id)
        .Property("editorPath", &ResourceConfigItem::editorPath)
        .Property("desc", &ResourceConfigItem::desc)
        .Property("name", &ResourceConfigItem::name);
    // Serves both New and `instance`. The pointer leads to a function-local static, so nothing on
    // the script side may delete it.
    auto one = [] { return &ResourceManager::instance(); };
    // Overloaded members are bound through lambdas, because a plain member pointer would be
    // ambiguous. FreeResource lists its forms with and without `all` separately, since a function
    // pointer carries no default arguments.
    b.Class<ResourceManager>("", "ResourceManager")
        .Factory(one)
        .StaticProperty("instance", one)
        .Method("Init", &ResourceManager::Init)
        .Method(
            "GetResourceItem",
            [](const ResourceManager& self, std::int32_t id) { return self.GetResourceItem(id); },
            [](const ResourceManager& self, const std::string& uri) { return self.GetResourceItem(uri); })
        .Method("InstantiateGameObject", &ResourceManager::InstantiateGameObject)
        .Method(
            "FreeResource", [](ResourceManager& self, std::int32_t id) { self.FreeResource(id); },
            [](ResourceManager& self, const std::string& uri) { self.FreeResource(uri); },
            [](ResourceManager& self, std::int32_t id, bool all) { self.FreeResource(id, all); },
            [](ResourceManager& self, const std::string& uri, bool all) { self.FreeResource(uri, all); })
        .Method("Uri2Id", &ResourceManager::Uri2Id);
}
