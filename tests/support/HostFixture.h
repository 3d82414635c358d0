#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/AppQuitDefend.h"
#include "app/StartUp.h"
#include "audio/AudioMgr.h"
#include "engine/archive/Zip.h"
#include "engine/audio/Audio.h"
#include "engine/core/Services.h"
#include "engine/lua/LuaState.h"
#include "luahost/AESEncrypt.h"
#include "luahost/LuaBinder.h"
#include "luahost/LuaFileUtils.h"
#include "luahost/LuaLooper.h"
#include "luahost/LuaManager.h"
#include "resources/AssetBundleMgr.h"
#include "support/PlayerFixture.h"

namespace Testing {

using Scripts = std::map<std::string, std::string>;

// Writes a script bundle as the packer does: each script encrypted under "Assets/luabundle/<path>.bytes",
// with the runtime's bootstrap unless asked not to.
inline void WriteScriptBundle(const std::filesystem::path& file, const Scripts& scripts,
                              bool withBootstrap = true, const std::string& key = AESEncrypt::kDefaultKey) {
    Engine::Archive::ZipWriter w;
    auto add = [&](const std::string& name, const std::string& source) {
        std::vector<std::uint8_t> plain(source.begin(), source.end());
        w.Add(std::string(LuaFileUtils::kAssetPrefix) + name + ".bytes", AESEncrypt::Encrypt(plain, key),
              false);
    };
    for (const auto& [name, source] : scripts)
        add(name, source);
    if (withBootstrap)
        add(Engine::Lua::LuaState::kBootstrapName, std::string(Engine::Lua::LuaState::BootstrapSource()));
    std::filesystem::create_directories(file.parent_path());
    w.Save(file.string());
}

// A file list of `count` scripts, each noting its number and the frame it ran in.
inline Scripts NumberedScripts(int count, const std::string& sep = "\n") {
    Scripts s;
    std::string list = "-- the game's scripts" + sep;
    for (int i = 0; i < count; ++i) {
        std::string name = "s" + std::to_string(i) + ".lua";
        s[name] = "ran = (ran or '') .. '" + std::to_string(i) + "@' .. (frame and frame() or -1) .. ' '";
        list += name + sep;
    }
    s["LuaFileList.lua"] = list;
    return s;
}

// A fresh player and fresh host singletons per test, with helpers to place script bundles.
class HostTest : public PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        Hollin::LuaManager::SetBindStep(&LuaBinder::Bind);
    }
    void TearDown() override {
        Engine::Services::ResetForTests();
        Engine::Audio::Shutdown();
        PlayerTest::TearDown();
    }

    std::filesystem::path PackageBundle(const std::string& name) const {
        return dir / "package/assets/res" / name;
    }
    std::filesystem::path UpdateBundle(const std::string& name) const {
        return dir / "data/hollin/update" / name;
    }
    std::filesystem::path ExtBundle(const std::string& name) const { return dir / "data/hollin/ext" / name; }

    // The shipped script bundle with these scripts (and the bootstrap).
    void Ship(const Scripts& scripts) { WriteScriptBundle(PackageBundle("lua.bundle"), scripts); }

    // A Lua global of the running state, as text.
    std::string Global(const std::string& expr) {
        auto r = Hollin::LuaManager::GetInstance()->GetState()->DoString("return tostring(" + expr + ")");
        return r.empty() ? "" : std::get<std::string>(r[0]);
    }
};

}  // namespace Testing
