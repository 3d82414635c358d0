#include "app/AssetReloader.h"

#include <filesystem>
#include <optional>
#include <stdexcept>

#include "app/StartUp.h"
#include "audio/AudioCfg.h"
#include "config/I18N.h"
#include "engine/archive/Zip.h"
#include "engine/assets/AssetBundle.h"
#include "engine/fs/Files.h"
#include "resources/AssetBundleMgr.h"
#include "resources/registry/ResourceManager.h"
#include "runtime/GameLogger.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kLayoutRefused = "Reload refused, the layout loaded before stays in use: ";
constexpr const char* kTableRefused = "Reload refused, the table loaded before stays in use: ";
constexpr const char* kConfigBundle = "normal_cfg.bundle";

bool EndsWith(const std::string& s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The bundle with the entry's bytes in place of its own (or after the others when it has none), in
// the same order otherwise: short names find the first entry that matches, as in the packed bundle.
std::shared_ptr<Engine::AssetBundle> WithEntry(const Engine::AssetBundle& bundle, const std::string& entry,
                                               const std::string& text) {
    Engine::Archive::ZipWriter w;
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    bool placed = false;
    for (const Engine::Archive::ZipEntry& e : bundle.entries()) {
        if (e.isDirectory) continue;
        if (e.name == entry) {
            if (!placed) w.Add(entry, bytes, false);
            placed = true;
            continue;
        }
        const auto asset = bundle.LoadAsset(e.name);
        if (!asset) throw std::runtime_error("cannot read " + e.name + " back from " + bundle.path());
        // In memory only: compressing would cost time for nothing.
        w.Add(e.name, asset->bytes(), false);
    }
    if (!placed) w.Add(entry, bytes, false);
    return Engine::AssetBundle::FromMemory(w.ToBytes(), bundle.path());
}

}  // namespace

void AssetReloader::Watch(const std::string& gameFolder, LayoutCheck layouts, TableCheck tables) {
    m_folder = gameFolder;
    m_layouts = std::move(layouts);
    m_tables = std::move(tables);
    m_watches.clear();
    for (const char* top : {"bundles", "config"}) {
        std::error_code ec;
        const fs::path folder = fs::path(gameFolder) / top;
        if (fs::is_directory(folder, ec))
            m_watches.emplace_back(std::string(top) + "/", Engine::FileWatch::Inotify(folder.string()));
    }
}

void AssetReloader::Update() {
    const auto now = Clock::now();
    for (auto& [top, watch] : m_watches) {
        for (const std::string& path : watch->Poll())
            m_pending[top + path] = now;
    }
    // Before the start-up has read the package (a hot update may still replace its bundles), what was
    // saved waits: the start reads the package as it is then, and the saved files after it.
    if (StartUp::state() != StartUp::State::Running) return;
    const auto settle =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(settleSeconds));
    std::vector<std::string> settled;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (now - it->second < settle) {
            ++it;
            continue;
        }
        settled.push_back(it->first);
        it = m_pending.erase(it);
    }
    // Each file once: one that cannot be taken in is reported, not tried again in every frame.
    for (const std::string& rel : settled) {
        try {
            Take(rel);
        } catch (const std::exception& e) {
            GameLogger::LogError("Not reloaded: " + rel + ": " + e.what());
        }
    }
}

bool AssetReloader::Take(const std::string& rel) {
    const std::string leaf = rel.substr(rel.rfind('/') + 1);
    // An editor's swap, backup and temporary files are not the game's; those moved away at once (a
    // save by rename) are not worth a line either.
    if (leaf.empty() || leaf[0] == '.' || leaf.back() == '~') return false;
    std::error_code ec;
    const bool gone = !fs::exists(fs::path(m_folder) / rel, ec);
    const bool known = EndsWith(leaf, ".prefab") || EndsWith(leaf, ".xml") || EndsWith(leaf, ".json");
    if (gone && !known) return false;
    if (rel.rfind("bundles/", 0) == 0) {
        const std::string rest = rel.substr(8);
        const auto slash = rest.find('/');
        if (slash == std::string::npos) return false;  // beside the bundles' folders: in no bundle
        const std::string inner = rest.substr(slash + 1);
        if (!EndsWith(inner, ".prefab")) {
            if (!gone)
                GameLogger::LogWarning(
                    "Not reloaded: " + rel +
                    " (layouts and tables are reloaded; the next hollin run packs the rest)");
            return false;
        }
        return TakeLayout(rel, rest.substr(0, slash), inner);
    }
    if (rel.rfind("config/", 0) == 0) return TakeTable(rel, rel.substr(7));
    return false;
}

namespace {

// The saved file's text; none (and the reason in the log) when it is gone or too large.
std::optional<std::string> ReadSaved(const std::string& folder, const std::string& rel) {
    const fs::path file = fs::path(folder) / rel;
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
        GameLogger::LogWarning("Not reloaded: " + rel +
                               " is gone; the game keeps the one it has until the next hollin run");
        return std::nullopt;
    }
    try {
        std::string text = Engine::Files::ReadFile(file.string(), AssetReloader::kMaxFileBytes + 1);
        if (text.size() > AssetReloader::kMaxFileBytes) {
            GameLogger::LogError("Not reloaded: " + rel + " is larger than " +
                                 std::to_string(AssetReloader::kMaxFileBytes) + " bytes");
            return std::nullopt;
        }
        return text;
    } catch (const Engine::Files::FileError& e) {
        GameLogger::LogError("Not reloaded: " + rel + ": " + e.what());
        return std::nullopt;
    }
}

}  // namespace

bool AssetReloader::TakeLayout(const std::string& rel, const std::string& bundleName,
                               const std::string& inner) {
    AssetBundleMgr& bundles = AssetBundleMgr::instance();
    const std::string abName = bundleName + ".bundle";
    const std::shared_ptr<Engine::AssetBundle> current = bundles.LoadAssetBundle(abName);
    if (!current) {
        GameLogger::LogWarning("Not reloaded: " + rel + " (the game has no " + abName +
                               "; the next hollin run packs it)");
        return false;
    }
    const std::optional<std::string> text = ReadSaved(m_folder, rel);
    if (!text) return false;
    std::shared_ptr<Engine::AssetBundle> fresh;
    try {
        fresh = WithEntry(*current, "Assets/GameRes/" + inner, *text);
    } catch (const std::exception& e) {
        GameLogger::LogError(kLayoutRefused + rel + ": " + e.what());
        return false;
    }
    const std::vector<std::string> problems =
        m_layouts ? m_layouts(*fresh, bundleName) : std::vector<std::string>{};
    if (!problems.empty()) {
        for (const std::string& p : problems)
            GameLogger::LogError(kLayoutRefused + p);
        return false;
    }
    bundles.ReplaceBundle(abName, fresh);
    ResourceManager::instance().ForgetTemplates(abName);
    GameLogger::LogGreen("Reload: " + rel);
    return true;
}

bool AssetReloader::TakeTable(const std::string& rel, const std::string& inner) {
    AssetBundleMgr& bundles = AssetBundleMgr::instance();
    const std::shared_ptr<Engine::AssetBundle> current = bundles.m_normalCfgBundle;
    if (!current) {
        GameLogger::LogWarning("Not reloaded: " + rel + " (the game has no " + std::string(kConfigBundle) +
                               "; the next hollin run packs it)");
        return false;
    }
    const std::optional<std::string> text = ReadSaved(m_folder, rel);
    if (!text) return false;
    const TableVerdict verdict = m_tables ? m_tables(inner, *text) : TableVerdict{inner, {}, false};
    if (verdict.refused) {
        for (const std::string& line : verdict.lines)
            GameLogger::LogError(kTableRefused + line);
        return false;
    }
    for (const std::string& line : verdict.lines)
        GameLogger::LogWarning(line);
    std::shared_ptr<Engine::AssetBundle> fresh;
    try {
        fresh = WithEntry(*current, verdict.entry, *text);
    } catch (const std::exception& e) {
        GameLogger::LogError(kTableRefused + rel + ": " + e.what());
        return false;
    }
    bundles.ReplaceBundle(kConfigBundle, fresh);
    // The texts are read again (they are handed out as copies); the other tables are read from the new
    // bundle the next time anyone reads them. The resource registry and the audio table hand out their
    // rows themselves, and rows read again would leave those handed out behind: they keep theirs.
    if (verdict.entry == I18N::kTableName && I18N::instance().isInited()) I18N::instance().Reload();
    GameLogger::LogGreen("Reload: " + rel);
    if (verdict.entry == ResourceManager::kTableName || verdict.entry == AudioCfg::kTableName)
        GameLogger::LogWarning(rel +
                               ": the shell keeps the rows it read at the start until the next hollin run; "
                               "scripts that read the table from now on get the new one");
    return true;
}
