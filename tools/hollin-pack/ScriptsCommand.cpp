#include <algorithm>
#include <cstdio>
#include <span>
#include <vector>

#include "engine/archive/Zip.h"
#include "engine/lua/LuaState.h"
#include "hollin-pack/Commands.h"
#include "luahost/AESEncrypt.h"
#include "luahost/LuaFileUtils.h"

namespace Pack {

bool IsCompiledChunk(std::span<const std::uint8_t> bytes) {
    static constexpr std::uint8_t kBom[] = {0xEF, 0xBB, 0xBF};
    if (bytes.size() >= 3 && std::equal(kBom, kBom + 3, bytes.begin())) bytes = bytes.subspan(3);
    return !bytes.empty() && bytes[0] == 0x1B;
}

std::size_t WriteScriptBundle(const std::string& src, const std::string& out, const std::string& key,
                              const std::string* fileList) {
    std::vector<std::string> files = ListFiles(src);

    Engine::Archive::ZipWriter w;
    auto add = [&](const std::string& rel, std::span<const std::uint8_t> plain) {
        // Cipher text does not compress: storing it saves the inflate on every read.
        w.Add(std::string(LuaFileUtils::kAssetPrefix) + rel + ".bytes", AESEncrypt::Encrypt(plain, key),
              false);
    };
    for (const std::string& rel : files) {
        if (rel == Engine::Lua::LuaState::kBootstrapName)
            throw PackError(src + "/" + rel + ": this name belongs to the runtime's own script");
        std::vector<std::uint8_t> bytes = ReadBytes(std::filesystem::path(src) / rel);
        // The player runs source only (compiled code is not checked when it loads): say so now rather
        // than on the device.
        if (rel.ends_with(".lua") && IsCompiledChunk(bytes))
            throw PackError(src + "/" + rel + ": a precompiled chunk; scripts are packed as Lua source");
        add(rel, bytes);
    }
    if (fileList) {
        if (std::find(files.begin(), files.end(), kFileListName) != files.end())
            throw PackError(src + "/" + kFileListName + " exists; the generated list would replace it");
        add(kFileListName, std::span<const std::uint8_t>(
                               reinterpret_cast<const std::uint8_t*>(fileList->data()), fileList->size()));
    }
    std::string_view boot = Engine::Lua::LuaState::BootstrapSource();
    add(Engine::Lua::LuaState::kBootstrapName,
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(boot.data()), boot.size()));

    PrepareOutput(out);
    try {
        w.Save(out);
    } catch (const Engine::Archive::ArchiveError& e) {
        throw PackError(std::string("cannot write ") + e.what());
    }
    return files.size() + (fileList ? 1 : 0);
}

// Every file under --src becomes the text asset "Assets/luabundle/<path>.bytes", encrypted with the
// script key; the runtime's own script is added beside them.
int RunScripts(std::vector<std::string>& args) {
    const Options o(args, {{"--src"}, {"--out"}, {"--key"}});
    const std::string src = o.Get("--src"), out = o.Get("--out");
    const std::string key = o.GetOr("--key", AESEncrypt::kDefaultKey);
    if (key.size() != 32) throw PackError("--key must be 32 bytes long, not " + std::to_string(key.size()));
    const std::size_t n = WriteScriptBundle(src, out, key, nullptr);
    std::printf("%s: %zu scripts and the runtime's own\n", out.c_str(), n);
    return 0;
}

}  // namespace Pack
