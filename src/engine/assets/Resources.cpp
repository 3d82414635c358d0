/*
 * Loads loose files from the "resources" folder under the application's data path, matching names
 * with or without their extension. Load answers null for a refused name, a missing folder or file,
 * or one that cannot be opened.
 */
#include "engine/assets/Resources.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/archive/Zip.h"
#include "engine/core/Application.h"

namespace Engine {

namespace fs = std::filesystem;

std::string Resources::folder() {
    return Application::dataPath() + "/resources";
}

std::shared_ptr<TextAsset> Resources::Load(std::string_view path) {
    // The empty name is refused first, which makes back() valid.
    if (!Archive::IsSafeEntryName(path) || path.back() == '/') return nullptr;
    fs::path wanted = fs::path(folder()) / fs::path(std::string(path));
    std::error_code ec;
    fs::path dir = wanted.parent_path();
    if (!fs::is_directory(dir, ec)) return nullptr;
    std::string stem = wanted.filename().string();
    // Files are looked at in name order so the same package always gives the same resource.
    std::vector<fs::path> candidates;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        const fs::path& p = entry.path();
        // Matching is case-sensitive and stays in this one folder. For "cfg/item" both item.json
        // and item.txt are candidates, and item.json wins after sorting.
        if (p.filename().string() == stem || p.stem().string() == stem) candidates.push_back(p);
    }
    if (candidates.empty()) return nullptr;
    std::sort(candidates.begin(), candidates.end());
    std::ifstream in(candidates.front(), std::ios::binary);
    if (!in) return nullptr;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The asset is named by the path asked for, without the extension that was found.
    return std::make_shared<TextAsset>(std::string(path), std::move(bytes));
}

}  // namespace Engine
