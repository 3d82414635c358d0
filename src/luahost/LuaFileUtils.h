#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/assets/AssetBundle.h"

// The script reader. In bundle mode (on a device, always) every script is an AES-encrypted text asset
// "Assets/luabundle/<path>.bytes" of the script bundles "lua_update.bundle" (the hot update's, which
// wins) and "lua.bundle"; in plain-file mode (development) scripts are files found through searchPaths.
class LuaFileUtils {
public:
    static LuaFileUtils& Instance();

    static constexpr const char* kAssetPrefix = "Assets/luabundle/";

    bool beZip = true;
    // Patterns with "?" where the script path goes; used in plain-file mode.
    std::vector<std::string> searchPaths;
    // Plain-file mode: the game folder's proto/, whose NAME.sproto answers require "proto/NAME" with its
    // text, as the packed module does (empty: none).
    std::string schemaFolder;
    std::vector<std::shared_ptr<Engine::AssetBundle>> m_luaBundleList;

    // Opens the script bundles (bundle mode only); either may be missing.
    void Init();

    // The decrypted bytes of a script, or nothing (a miss in bundle mode is logged as an error). A
    // script whose bytes do not decrypt throws Engine::Crypto::CryptoError.
    std::optional<std::vector<std::uint8_t>> ReadFile(const std::string& fileName);
    // The same lookup as text; a miss is not logged.
    std::optional<std::string> ReadStringFromFile(const std::string& fileName);
    // A text file of the script area, for the scripts themselves.
    std::optional<std::string> ReadOtherFile(const std::string& fileName);

    // Plain-file lookup: the path of the first existing match, or an empty text.
    std::string FindFile(const std::string& fileName) const;
    // The places searched for a script, as detail for its "cannot open" error.
    std::string FindFileError(const std::string& fileName) const;

    // Back to a fresh reader (tests).
    static void ResetForTests();

private:
    LuaFileUtils() = default;
    std::optional<std::vector<std::uint8_t>> ReadFromBundles(const std::string& fileName, bool logMiss);
    std::optional<std::vector<std::uint8_t>> ReadPlain(const std::string& fileName) const;
};
