#include "hotupdate/VersionMgr.h"

#include <charconv>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/assets/Resources.h"
#include "engine/core/Services.h"
#include "engine/fs/Files.h"
#include "hotupdate/PackInstaller.h"
#include "hotupdate/UpdatePaths.h"
#include "runtime/GameLogger.h"

namespace fs = std::filesystem;

namespace {

// Empty pieces are kept: "1..2" gives "1", "" and "2", and an empty text gives one empty piece.
// Digits refuses an empty piece, so such texts are not versions. The pieces are views into the
// text, which has to outlive them.
std::vector<std::string_view> Split(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        parts.push_back(
            text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return parts;
}

// The digits of a component: white space around them is allowed (a version file edited by hand ends
// in a line feed), and every use of a component (validation, comparison, the version code) sees the
// same digits. Nothing when the component is not a decimal number that fits 32 bits.
std::optional<std::string_view> Digits(std::string_view part, std::int32_t& value) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!part.empty() && space(part.front()))
        part.remove_prefix(1);
    while (!part.empty() && space(part.back()))
        part.remove_suffix(1);
    if (part.empty()) return std::nullopt;
    // Checked before from_chars, which would take a leading minus sign and would stop quietly at
    // the first other character.
    for (char c : part) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    // With only digits left, the range is what can still fail: 2147483647 is accepted, 2147483648
    // is not.
    const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (ec != std::errc() || end != part.data() + part.size()) return std::nullopt;
    return part;
}

// Hands back the trimmed digits beside the number because VersionCode needs their written length.
// The error quotes the whole version, not just the bad component.
std::string_view Component(std::string_view part, std::string_view version, std::int32_t& value) {
    const auto digits = Digits(part, value);
    if (!digits) throw std::invalid_argument("not a version: \"" + std::string(version) + "\"");
    return *digits;
}

std::int32_t Component(std::string_view part, std::string_view version) {
    std::int32_t value = 0;
    Component(part, version, value);
    return value;
}

// The built-in record, among the engine's built-in resources.
std::string ReadBuiltInRecord() {
    const auto asset = Engine::Resources::Load("version");
    if (!asset)
        throw std::runtime_error("the built-in resource \"version\" is missing from " +
                                 Engine::Resources::folder());
    return std::string(asset->text());
}

}  // namespace

VersionMgr& VersionMgr::instance() {
    return Engine::Services::Get<VersionMgr>([] { return new VersionMgr(); });
}

void VersionMgr::ResetForTests() {
    Engine::Services::Drop<VersionMgr>();
}

std::string VersionMgr::cacheResVersionFile() const {
    return HotUpdatePaths::UpdateFolder() + "version.txt";
}

void VersionMgr::Init() {
    // Runs before the cached version is read below, so that the read sees the update folder as
    // recovery left it.
    PackInstaller::Recover(HotUpdatePaths::DataFolder());

    const std::string text = ReadBuiltInRecord();
    // With exceptions switched off, malformed JSON comes back as a discarded value, and the error
    // thrown for it can name the resource.
    const nlohmann::json record = nlohmann::json::parse(text, nullptr, false);
    if (record.is_discarded() || !record.is_object())
        throw std::runtime_error("the built-in resource \"version\" is not a JSON object");
    for (const char* key : {"app_version", "res_version"}) {
        if (!record.contains(key) || !record[key].is_string())
            throw std::runtime_error(
                std::string("the built-in resource \"version\" lacks the text member \"") + key + "\"");
    }
    m_appVersion = record["app_version"].get<std::string>();
    m_resVersion = record["res_version"].get<std::string>();
    if (!IsValidVersion(m_appVersion) || !IsValidVersion(m_resVersion))
        throw std::runtime_error("the built-in resource \"version\" holds a malformed version");

    const std::string cached = ReadCacheResVersion();
    if (!IsValidVersion(cached)) {
        // Not a version this client ever wrote; the packaged resources are the safe choice.
        GameLogger::LogWarning("ignoring the cached resource version, it is not a version: " +
                               cached.substr(0, 64));
    } else if (CompareVersion(cached, m_resVersion) == 1) {
        m_resVersion = cached;
    }
    GameLogger::Log("appVersion: " + m_appVersion + ", resVersion: " + m_resVersion);
}

std::string VersionMgr::ReadCacheResVersion() const {
    const std::string file = cacheResVersionFile();
    std::error_code ec;
    // A failed query counts as a missing file, since the error code is not looked at.
    if (!fs::exists(file, ec)) return "0.0.0.0";
    // A version is short; a longer file is not one and is read no further.
    return Engine::Files::ReadFile(file, 256);
}

void VersionMgr::UpdateResVersion(const std::string& resVersion) {
    // Memory changes first, so the new version is in effect for this run even when creating the
    // folder throws.
    m_resVersion = resVersion;
    const std::string file = cacheResVersionFile();
    fs::create_directories(fs::path(file).parent_path());
    Engine::Files::WriteFileAtomic(file, resVersion);
    GameLogger::Log("更新本地缓存版本号：" + resVersion);
}

void VersionMgr::DeleteCacheResVersion() {
    std::error_code ec;
    // Removing a file that does not exist sets no error, so deleting twice is fine. The version in
    // memory stays as it is until Init runs again.
    fs::remove(cacheResVersionFile(), ec);
    if (ec) throw fs::filesystem_error("cannot delete the cached version", cacheResVersionFile(), ec);
}

// The first unequal component decides, and later ones are not parsed. The order of the arguments
// matters when the lengths differ: "1.2" against "1.2.5" gives 0, because the 5 is not visited,
// while "1.2.5" against "1.2" gives 1.
int VersionMgr::CompareVersion(std::string_view first, std::string_view second) {
    // Identical texts are equal without being parsed, so even two malformed ones give 0 here
    // instead of throwing.
    if (first == second) return 0;
    const auto a = Split(first);
    const auto b = Split(second);
    for (std::size_t i = 0; i < a.size(); ++i) {
        const std::int32_t x = Component(a[i], first);
        const std::int32_t y = i < b.size() ? Component(b[i], second) : 0;
        if (x < y) return -1;
        if (x > y) return 1;
    }
    return 0;
}

std::int32_t VersionMgr::VersionCode(std::string_view version) {
    const auto parts = Split(version);
    std::string digits;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::int32_t value = 0;
        const std::string_view part = Component(parts[i], version, value);
        // Padding only widens: "1.2.3" becomes "1", "02", "03", while a component of three digits
        // stays whole, so "1.100.3" gives 110003.
        if (i > 0 && part.size() < 2) digits.append(2 - part.size(), '0');
        digits.append(part);
    }
    std::int64_t value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
        // Tested after each digit, so the 64-bit value is at most 2147483647 before the next
        // multiplication and cannot overflow itself. "21.47.48.36.47" just fits; "21.47.48.36.48"
        // throws.
        if (value > std::numeric_limits<std::int32_t>::max())
            throw std::out_of_range("the version code of \"" + std::string(version) +
                                    "\" does not fit 32 bits");
    }
    return static_cast<std::int32_t>(value);
}

bool VersionMgr::IsValidVersion(std::string_view version) {
    std::int32_t value = 0;
    for (std::string_view part : Split(version)) {
        if (!Digits(part, value)) return false;
    }
    return true;
}
