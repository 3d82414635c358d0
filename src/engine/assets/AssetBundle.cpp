/*
 * Opens zip archives as asset bundles and finds and reads their entries by name. Both ways of
 * opening throw on a bad archive, and LoadFromFile turns that into a log line and null. Loading an
 * asset resolves the name to an entry index first, then expands that entry anew on each call.
 */
#include "engine/assets/AssetBundle.h"

#include "engine/core/Debug.h"

namespace Engine {

namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        // Only ASCII letters are folded; other bytes, such as those of accented UTF-8 letters,
        // must match exactly.
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

}  // namespace

std::shared_ptr<AssetBundle> AssetBundle::Open(const std::string& path) {
    auto zip = Archive::ZipReader::OpenFile(path);
    return std::shared_ptr<AssetBundle>(new AssetBundle(path, std::move(zip)));
}

std::shared_ptr<AssetBundle> AssetBundle::FromMemory(std::vector<std::uint8_t> bytes, std::string label) {
    // The label is copied here because the next line still needs it for the bundle's path.
    auto zip = Archive::ZipReader::OpenMemory(std::move(bytes), label);
    return std::shared_ptr<AssetBundle>(new AssetBundle(std::move(label), std::move(zip)));
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::string& path) {
    try {
        return Open(path);
    } catch (const Archive::ArchiveError& e) {
        Debug::LogError(std::string("cannot open the asset bundle ") + e.what());
        return nullptr;
    }
}

std::optional<std::size_t> AssetBundle::FindEntry(std::string_view name) const {
    if (auto exact = m_zip->Find(name)) return exact;
    // A name with a folder in it must match exactly, case included; only short names go on to the
    // search.
    if (name.empty() || name.find('/') != std::string_view::npos) return std::nullopt;
    const auto& entries = m_zip->entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::string_view full = entries[i].name;
        if (entries[i].isDirectory) continue;
        std::size_t slash = full.rfind('/');
        std::string_view leaf = slash == std::string_view::npos ? full : full.substr(slash + 1);
        if (EqualNoCase(leaf, name)) return i;
        std::size_t dot = leaf.rfind('.');
        // Only the last extension is dropped: "item" finds "cfg/Item.xml", but "Item.lua.bytes"
        // needs "item.lua" or the full segment. A leading dot starts no extension, so ".bytes"
        // matches only as a whole.
        if (dot != std::string_view::npos && dot > 0 && EqualNoCase(leaf.substr(0, dot), name)) return i;
    }
    return std::nullopt;
}

std::shared_ptr<TextAsset> AssetBundle::LoadAsset(std::string_view name) const {
    auto index = FindEntry(name);
    if (!index) return nullptr;
    try {
        return std::make_shared<TextAsset>(m_zip->entries()[*index].name, m_zip->Read(*index));
    } catch (const Archive::ArchiveError& e) {
        Debug::LogError(std::string("cannot read an asset: ") + e.what());
        return nullptr;
    }
}

}  // namespace Engine
