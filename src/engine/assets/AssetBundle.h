#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/archive/Zip.h"
#include "engine/assets/Asset.h"

namespace Engine {

// A bundle file: a zip archive whose entry names are the inner names of its assets. Assets are read
// when asked for and not kept; whoever needs them again keeps them.
class AssetBundle {
public:
    // Null (and an error in the log naming the file and the reason) when the file is missing or is not
    // a bundle.
    static std::shared_ptr<AssetBundle> LoadFromFile(const std::string& path);
    // Throws Archive::ArchiveError instead of answering null.
    static std::shared_ptr<AssetBundle> Open(const std::string& path);
    // A bundle from the bytes of a zip archive, `label` standing for its path. Throws
    // Archive::ArchiveError when the bytes are not a well-formed archive.
    static std::shared_ptr<AssetBundle> FromMemory(std::vector<std::uint8_t> bytes, std::string label);

    const std::string& path() const { return m_path; }
    const std::vector<Archive::ZipEntry>& entries() const { return m_zip->entries(); }
    bool Contains(std::string_view name) const { return FindEntry(name).has_value(); }

    // The asset whose inner name is `name`; failing that, for a short name (one without "/"), the first
    // entry in the bundle's order whose last path segment equals `name`, with or without the segment's
    // extension, ignoring case. Null when there is none; a damaged entry is logged and gives null.
    std::shared_ptr<TextAsset> LoadAsset(std::string_view name) const;

    // The entry LoadAsset would read.
    std::optional<std::size_t> FindEntry(std::string_view name) const;

private:
    AssetBundle(std::string path, std::unique_ptr<Archive::ZipReader> zip)
        : m_path(std::move(path)), m_zip(std::move(zip)) {}
    std::string m_path;
    std::unique_ptr<Archive::ZipReader> m_zip;
};

}  // namespace Engine
