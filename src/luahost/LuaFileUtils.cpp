#include "luahost/LuaFileUtils.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/settings/LuaConst.h"
#include "engine/archive/Zip.h"
#include "engine/core/Services.h"
#include "engine/lua/LuaState.h"
#include "luahost/AESEncrypt.h"
#include "resources/AssetBundleMgr.h"
#include "runtime/GameLogger.h"

namespace {

// Errors count as "no", and so does a folder, which keeps a directory from being opened as a
// script.
bool IsFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// An empty file gives an empty vector, which callers can tell from a file that did not open.
std::optional<std::vector<std::uint8_t>> ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Whether the last path element has nothing after its last dot (or no dot at all).
bool HasNoExtension(const std::string& name) {
    // Only the last element counts, or a dot in a folder name would pass for an extension:
    // "ui.v2/main" and "main." have none, "main.lua" has one.
    std::size_t slash = name.rfind('/');
    std::string leaf = slash == std::string::npos ? name : name.substr(slash + 1);
    std::size_t dot = leaf.rfind('.');
    return dot == std::string::npos || dot + 1 == leaf.size();
}

std::string ReplaceAll(std::string s, const std::string& what, const std::string& with) {
    // The search goes on behind the inserted text, so a replacement that itself contains the
    // searched text is not replaced again. The searched text must not be empty, or the loop would
    // not end.
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
        s.replace(at, what.size(), with);
    return s;
}

}  // namespace

LuaFileUtils& LuaFileUtils::Instance() {
    return Engine::Services::Get<LuaFileUtils>([] { return new LuaFileUtils(); });
}

void LuaFileUtils::ResetForTests() {
    Engine::Services::Drop<LuaFileUtils>();
}

void LuaFileUtils::Init() {
    if (!beZip) return;
    // The order sets the priority, the update bundle first. A bundle that does not load is left
    // out, so the list may hold one or none.
    for (const char* name : {"lua_update.bundle", "lua.bundle"}) {
        if (auto bundle = AssetBundleMgr::instance().LoadAssetBundle(name)) m_luaBundleList.push_back(bundle);
    }
}

std::optional<std::vector<std::uint8_t>> LuaFileUtils::ReadFromBundles(const std::string& fileName,
                                                                       bool logMiss) {
    const std::string name = kAssetPrefix + fileName;
    if (!m_luaBundleList.empty()) {
        // The asset names are made once for all bundles.
        const std::string asBytes = name + ".bytes";
        // Lets a script be asked for with or without its extension: "main" falls back to
        // "main.lua.bytes", and "main.lua" reaches that same entry through the ".bytes" name.
        const std::string asLua = HasNoExtension(name) ? name + ".lua.bytes" : std::string();
        for (const auto& bundle : m_luaBundleList) {
            // Both names hold a "/", so each names one entry exactly: a missing entry loads as null
            // without a word. The ".lua.bytes" name is tried only when there is no ".bytes" entry at
            // all; a damaged one (logged by the bundle) moves on to the next bundle.
            std::shared_ptr<Engine::TextAsset> asset = bundle->LoadAsset(asBytes);
            if (!asset && !asLua.empty() && !bundle->Contains(asBytes)) asset = bundle->LoadAsset(asLua);
            // The first asset found settles the search. Bytes that do not decrypt under the
            // current key throw CryptoError from here; the next bundle is not tried.
            if (asset) return AESEncrypt::Decrypt(asset->bytes());
        }
    }
    if (logMiss) GameLogger::LogError("LuaFileUtils.ReadBytesFromAssetBundle " + name);
    return std::nullopt;
}

namespace {

// "proto/NAME" or "proto.NAME" (a ".lua" after it too): the NAME of a schema module, or nothing.
std::optional<std::string> SchemaModuleName(std::string name) {
    if (EndsWith(name, ".lua")) name.resize(name.size() - 4);
    for (const char* prefix : {"proto/", "proto."}) {
        if (name.rfind(prefix, 0) != 0) continue;
        std::string rest = name.substr(6);
        if (rest.empty()) return std::nullopt;
        for (const char c : rest)
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return std::nullopt;
        return rest;
    }
    return std::nullopt;
}

// A chunk that returns the text as it stands: a long bracket whose level the text never closes.
std::vector<std::uint8_t> ReturningText(const std::vector<std::uint8_t>& text) {
    const std::string body(text.begin(), text.end());
    std::string level;
    while (body.find("]" + level + "]") != std::string::npos)
        level += "=";
    // The newline after the opening bracket is not part of the string.
    const std::string chunk = "return [" + level + "[\n" + body + "]" + level + "]\n";
    return {chunk.begin(), chunk.end()};
}

}  // namespace

std::optional<std::vector<std::uint8_t>> LuaFileUtils::ReadPlain(const std::string& fileName) const {
    std::string path = FindFile(fileName);
    if (!path.empty() && IsFile(path)) return ReadWhole(path);
    if (!schemaFolder.empty()) {
        if (const auto name = SchemaModuleName(fileName)) {
            const std::string schema = schemaFolder + "/" + *name + ".sproto";
            if (IsFile(schema)) {
                if (auto text = ReadWhole(schema)) return ReturningText(*text);
            }
        }
    }
    // The runtime's own script ships inside the program for plain-file runs.
    if (fileName == Engine::Lua::LuaState::kBootstrapName) {
        std::string_view src = Engine::Lua::LuaState::BootstrapSource();
        return std::vector<std::uint8_t>(src.begin(), src.end());
    }
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> LuaFileUtils::ReadFile(const std::string& fileName) {
    // A miss in the bundles is logged here, while ReadStringFromFile looks in the same places and
    // stays silent.
    if (beZip) return ReadFromBundles(fileName, true);
    return ReadPlain(fileName);
}

std::optional<std::string> LuaFileUtils::ReadStringFromFile(const std::string& fileName) {
    auto bytes = beZip ? ReadFromBundles(fileName, false) : ReadPlain(fileName);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

std::optional<std::string> LuaFileUtils::ReadOtherFile(const std::string& fileName) {
    // In bundles the name follows the same rules as a script and the content is decrypted too. On
    // disk it is taken literally under the script folder, with no search and no ".lua" added.
    if (beZip) return ReadStringFromFile(fileName);
    // Only files of the script folder: a name may not climb out of it.
    if (!Engine::Archive::IsSafeEntryName(fileName)) return std::nullopt;
    std::string path = LuaConst::luaDir() + "/" + fileName;
    if (!IsFile(path)) return std::nullopt;
    auto bytes = ReadWhole(path);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

std::string LuaFileUtils::FindFile(const std::string& fileName) const {
    if (fileName.empty()) return {};
    // An absolute name skips the search paths and only gains a missing ".lua".
    if (fileName.front() == '/') {
        return EndsWith(fileName, ".lua") ? fileName : fileName + ".lua";
    }
    std::string name = fileName;
    // The extension is dropped because the pattern supplies it: "ui/main.lua" becomes "ui/main",
    // and a pattern "scripts/?.lua" turns that into "scripts/ui/main.lua". The first pattern that
    // names an existing file wins.
    if (EndsWith(name, ".lua")) name.resize(name.size() - 4);
    for (const std::string& pattern : searchPaths) {
        std::string path = ReplaceAll(pattern, "?", name);
        if (IsFile(path)) return path;
    }
    return {};
}

std::string LuaFileUtils::FindFileError(const std::string& fileName) const {
    std::string out;
    if (beZip) {
        std::string name = kAssetPrefix + fileName;
        for (const auto& bundle : m_luaBundleList) {
            out += "\n\tno asset '" + name + ".bytes' in " + bundle->path();
            if (HasNoExtension(name)) out += "\n\tno asset '" + name + ".lua.bytes' in " + bundle->path();
        }
        if (m_luaBundleList.empty()) out += "\n\tno script bundle is open";
        return out;
    }
    std::string name = fileName;
    if (EndsWith(name, ".lua")) name.resize(name.size() - 4);
    for (const std::string& pattern : searchPaths)
        out += "\n\tno file '" + ReplaceAll(pattern, "?", name) + "'";
    if (const auto schema = SchemaModuleName(fileName); schema && !schemaFolder.empty())
        out += "\n\tno file '" + schemaFolder + "/" + *schema + ".sproto'";
    return out;
}
