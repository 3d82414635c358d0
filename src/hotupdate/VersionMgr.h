#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The two versions the client knows: the application package's (fixed, from the built-in "version"
// record) and the resources' in effect (the higher of the packaged one and the one cached in the update
// folder, raised by every installed pack). Main thread only.
class VersionMgr {
public:
    static VersionMgr& instance();
    // A fresh manager, as at process start (tests).
    static void ResetForTests();

    // Completes or discards an install a previous run left unfinished, then reads the built-in record
    // and the cached version. Throws std::runtime_error when the record is missing or malformed.
    void Init();
    // The cached resource version, or "0.0.0.0" when there is none. The file's text, unchanged.
    std::string ReadCacheResVersion() const;
    // Makes the version the one in effect and caches it. The file is replaced as a whole (a new file
    // flushed to disk, then renamed over the old one), so a crash leaves the old or the new version.
    void UpdateResVersion(const std::string& resVersion);
    void DeleteCacheResVersion();

    const std::string& appVersion() const { return m_appVersion; }
    const std::string& resVersion() const { return m_resVersion; }
    std::string cacheResVersionFile() const;

    // -1, 0 or 1. Only the components of the first version are visited; a component the second lacks
    // counts as 0. Throws std::invalid_argument for a component that is not a decimal 32-bit number.
    static int CompareVersion(std::string_view first, std::string_view second);
    // 1.2.3 -> 10203: the first component, then every further one padded to two digits. Throws
    // std::invalid_argument for a malformed version and std::out_of_range when the number does not
    // fit 32 bits.
    static std::int32_t VersionCode(std::string_view version);
    // Whether every dot-separated component is a decimal number that fits 32 bits. Blanks and line ends
    // around a component are allowed here and in CompareVersion and VersionCode alike: "1.2\n" is 1.2.
    static bool IsValidVersion(std::string_view version);

private:
    VersionMgr() = default;
    std::string m_appVersion;
    std::string m_resVersion;
};
