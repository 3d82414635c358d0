#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/assets/Asset.h"
#include "engine/assets/AssetBundle.h"

// Opens asset bundles from three folders in order of precedence (the hot update's folder, the ext
// folder, the package's own bundles) and loads single assets by their uri ("BaseRes/Panel.prefab"
// lives in baseres.bundle as "Assets/GameRes/BaseRes/Panel.prefab"). Bundles and assets stay loaded.
class AssetBundleMgr {
public:
    static AssetBundleMgr& instance();

    // Opens the configuration bundle "normal_cfg.bundle".
    void PreloadAssetBundles();
    // The bundle file of that name from the first folder that has it; null when it does not open
    // (nothing is kept then, so a later call tries again).
    std::shared_ptr<Engine::AssetBundle> LoadAssetBundle(const std::string& abName);
    // The asset at the uri, from its bundle or from a single-asset override in the update folder.
    std::shared_ptr<Engine::Asset> LoadAsset(const std::string& uri);
    // Why LoadAsset(uri), just called, found nothing, for the log: the bundle it looked in and whether that
    // bundle is there at all ("no asset \"UI/Foo/Bar.prefab\" in ui.bundle", "there is no ui.bundle (...)").
    // Empty for an empty uri.
    std::string WhyNotFound(const std::string& uri);

    // The bundle that holds the uri's asset: its first folder, lower-cased, + ".bundle"
    // ("BaseRes/Panel.prefab" is in baseres.bundle); empty when the uri starts with no folder.
    static std::string BundleNameOf(const std::string& uri);

    // The three folders, each ending in "/".
    static std::string updatePath();
    static std::string extPath();
    static std::string internalPath();

    std::shared_ptr<Engine::AssetBundle> m_normalCfgBundle;

    // Puts `bundle` in the place of the bundle of that name (a development run's layout or table saved
    // while the game plays): the assets loaded from the old one are forgotten, so the next LoadAsset
    // reads the new one. Whoever kept an asset or the old bundle keeps it.
    void ReplaceBundle(const std::string& abName, std::shared_ptr<Engine::AssetBundle> bundle);

    // Forgets every bundle and asset (tests).
    void ResetForTests();

private:
    AssetBundleMgr() = default;
    // BundleNameOf, or the update folder's single-asset file that replaces the uri's bundle.
    static std::string SourceOf(const std::string& uri);
    std::map<std::string, std::shared_ptr<Engine::Asset>> m_assets;
    std::map<std::string, std::shared_ptr<Engine::AssetBundle>> m_bundles;
};
