/*
 * Finds bundle files on disk, opens them and hands out the assets inside, keeping both in maps so
 * that a repeated request skips the disk. An asset request goes from the uri to a bundle file name
 * (SourceOf), then to an open bundle (LoadAssetBundle), then to the entry inside it. Failed loads
 * are not remembered, so the next request goes through the same steps again. WhyNotFound repeats
 * the naming steps to explain a null, and relies on LoadAsset having just been tried.
 */
#include "resources/AssetBundleMgr.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "app/settings/Util.h"
#include "engine/core/Application.h"
#include "engine/core/Services.h"
#include "runtime/GameLogger.h"

namespace {

bool IsFile(const std::string& path) {
    // With an error_code the check answers false instead of throwing, so a path that cannot be
    // examined counts as no file.
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// A bundle name is one file name: nothing that climbs out of the folder it is looked for in.
bool IsPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

}  // namespace

AssetBundleMgr& AssetBundleMgr::instance() {
    return Engine::Services::Get<AssetBundleMgr>([] { return new AssetBundleMgr(); },
                                                 [] { instance().ResetForTests(); },
                                                 Engine::Services::Lifetime::Kept);
}

std::string AssetBundleMgr::updatePath() {
    return Hollin::Util::DataPath() + "update/";
}

std::string AssetBundleMgr::extPath() {
    return Hollin::Util::DataPath() + "ext/";
}

std::string AssetBundleMgr::internalPath() {
    return Engine::Application::dataPath() + "/assets/res/";
}

void AssetBundleMgr::PreloadAssetBundles() {
    m_normalCfgBundle = LoadAssetBundle("normal_cfg.bundle");
}

std::shared_ptr<Engine::AssetBundle> AssetBundleMgr::LoadAssetBundle(const std::string& abName) {
    auto it = m_bundles.find(abName);
    // An open bundle wins over the folders: a file that reaches the update folder later is not
    // looked at while the name is in the map.
    if (it != m_bundles.end()) return it->second;
    if (!IsPlainFileName(abName)) return nullptr;
    std::string folder = internalPath();
    if (IsFile(updatePath() + abName)) {
        folder = updatePath();
    } else if (IsFile(extPath() + abName)) {
        folder = extPath();
    }
    std::string path = folder + abName;
    // A bundle that is not there is not an error here; one that is there but does not open is logged.
    if (!IsFile(path)) return nullptr;
    std::shared_ptr<Engine::AssetBundle> bundle = Engine::AssetBundle::LoadFromFile(path);
    if (bundle) {
        m_bundles[abName] = bundle;
        GameLogger::Log("LoadAssetBundle Ok, abName: " + abName);
    }
    return bundle;
}

std::string AssetBundleMgr::BundleNameOf(const std::string& uri) {
    std::size_t slash = uri.find('/');
    if (slash == std::string::npos || slash == 0) return {};  // a uri names its bundle first
    std::string abName = uri.substr(0, slash);
    // The unsigned char matters: std::tolower is undefined for negative values, which a plain char
    // can hold for bytes above 127.
    std::transform(abName.begin(), abName.end(), abName.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return abName + ".bundle";
}

std::string AssetBundleMgr::SourceOf(const std::string& uri) {
    std::string abName = BundleNameOf(uri);
    if (abName.empty()) return abName;
    // BundleNameOf has made sure there is a slash. For "UI/Icons/Gold.png" the leaf is "Gold.png",
    // and a file of that name in the update folder is opened as a bundle in place of ui.bundle. A
    // uri ending in "/" has an empty leaf and keeps its bundle.
    std::string leaf = uri.substr(uri.rfind('/') + 1);
    if (IsPlainFileName(leaf) && IsFile(updatePath() + leaf)) abName = leaf;
    return abName;
}

std::shared_ptr<Engine::Asset> AssetBundleMgr::LoadAsset(const std::string& uri) {
    auto it = m_assets.find(uri);
    if (it != m_assets.end()) return it->second;
    const std::string abName = SourceOf(uri);
    if (abName.empty()) return nullptr;
    std::shared_ptr<Engine::AssetBundle> bundle = LoadAssetBundle(abName);
    if (!bundle) return nullptr;
    // The whole uri is used, in its own case, so an override file must store its asset under the
    // same full name as the bundle it stands in for.
    std::shared_ptr<Engine::Asset> asset = bundle->LoadAsset("Assets/GameRes/" + uri);
    if (asset) m_assets[uri] = asset;
    return asset;
}

std::string AssetBundleMgr::WhyNotFound(const std::string& uri) {
    static constexpr const char* kRule = "asset bundles are named after the path's first folder, lower-cased";
    if (uri.empty()) return {};
    const std::string abName = SourceOf(uri);
    if (abName.empty()) return "\"" + uri + "\" names no bundle (" + kRule + ")";
    // LoadAsset opened the bundle if it could; trying again would only log its failure twice.
    if (m_bundles.count(abName)) return "no asset \"" + uri + "\" in " + abName;
    // A backslash in the first folder gets this far: "a\b/c.png" becomes "a\b.bundle", which
    // LoadAssetBundle refuses without looking on disk.
    if (!IsPlainFileName(abName)) return "\"" + abName + "\" cannot be a bundle's file name";
    for (const std::string& folder : {updatePath(), extPath(), internalPath()}) {
        if (IsFile(folder + abName)) return abName + " does not open";
    }
    return "there is no " + abName + " (" + kRule + ")";
}

void AssetBundleMgr::ReplaceBundle(const std::string& abName, std::shared_ptr<Engine::AssetBundle> bundle) {
    std::erase_if(m_assets, [&abName](const auto& entry) { return SourceOf(entry.first) == abName; });
    // This handle owns the bundle separately from the map, so it has to be changed too, and before
    // the move below empties the parameter.
    if (abName == "normal_cfg.bundle") m_normalCfgBundle = bundle;
    m_bundles[abName] = std::move(bundle);
}

void AssetBundleMgr::ResetForTests() {
    m_normalCfgBundle.reset();
    m_assets.clear();
    m_bundles.clear();
}
