/*
 * Offers VersionMgr to the scripts under an empty module name: setup, update and cache deletion,
 * two static version helpers and the getters of both versions. ReadCacheResVersion, IsValidVersion
 * and the test reset are not bound.
 */
#include "hotupdate/VersionMgr.h"
#include "hotupdate/lua/Register.h"

// One version record per process: New answers it too.
void Register_VersionMgr(Engine::Lua::Binder& b) {
    // Asks instance() on each call and keeps no pointer, so it still answers the current manager
    // after a reset.
    auto one = [] { return &VersionMgr::instance(); };
    b.Class<VersionMgr>("", "VersionMgr")
        .Factory(one)
        .StaticProperty("instance", one)
        .Method("Init", &VersionMgr::Init)
        .Method("UpdateResVersion", &VersionMgr::UpdateResVersion)
        .Method("DeleteCacheResVersion", &VersionMgr::DeleteCacheResVersion)
        .Static("CompareVersion", &VersionMgr::CompareVersion)
        .Static("VersionCode", &VersionMgr::VersionCode)
        .Property("appVersion", &VersionMgr::appVersion)
        .Property("resVersion", &VersionMgr::resVersion);
}
