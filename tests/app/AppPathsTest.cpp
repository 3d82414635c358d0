/*
 * Checks where the app looks for its files and what its constants hold. The first two tests pass a
 * platform and folders straight to the path functions, so they set up no player. The other two
 * start a player, one with a settings file and one without, and read the values through the
 * ordinary accessors.
 */
#include <gtest/gtest.h>

#include "app/settings/AppConst.h"
#include "app/settings/LuaConst.h"
#include "app/settings/Util.h"
#include "engine/core/Player.h"
#include "support/PlayerFixture.h"

namespace {

using Engine::RuntimePlatform;
using Hollin::AppConst;
using Hollin::Util;

TEST(UtilPaths, DataPathFollowsThePlatformAndAlwaysEndsInASlash) {
    struct Case {
        RuntimePlatform platform;
        const char* expected;
    };
    // Android, iOS and Linux go under the data folder plus the app's own folder, the two Windows
    // cases use the streaming folder itself, and OSX gets a fixed path that ignores both
    // arguments.
    const Case cases[] = {
        {RuntimePlatform::Android, "/data/files/hollin/"},
        {RuntimePlatform::IPhonePlayer, "/data/files/hollin/"},
        {RuntimePlatform::LinuxPlayer, "/data/files/hollin/"},
        {RuntimePlatform::WindowsEditor, "/pkg/streaming/"},
        {RuntimePlatform::WindowsPlayer, "/pkg/streaming/"},
        {RuntimePlatform::OSXPlayer, "c:/hollin/"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Util::DataPathFor(c.platform, "/data/files", "/pkg/streaming"), c.expected);
    }
}

TEST(UtilPaths, ContentPathPointsIntoThePackage) {
    EXPECT_EQ(Util::AppContentPathFor(RuntimePlatform::Android, "/app.apk", "/s"),
              "jar:file:///app.apk!/assets/");
    // Android and iOS build the path from the second argument; the Linux player takes the third.
    EXPECT_EQ(Util::AppContentPathFor(RuntimePlatform::IPhonePlayer, "/app", "/s"), "/app/Raw/");
    EXPECT_EQ(Util::AppContentPathFor(RuntimePlatform::LinuxPlayer, "/pkg", "/pkg/streaming"),
              "/pkg/streaming/");
}

class AppConstTest : public Testing::PlayerTest {
protected:
    void SetUp() override {
        // The file has to be on disk before the player starts. WebUrl is written without a closing
        // slash, and the accessor is expected to add one.
        dir.Write("package/settings.json",
                  R"({"LuaSecretKey": "from-settings", "WebUrl": "http://u.test/base"})");
        PlayerTest::SetUp();
    }
};

TEST_F(AppConstTest, KeysAndAddressesAreSettingsAndFoldersFollowThePlayer) {
    EXPECT_EQ(AppConst::LuaSecretKey(), "from-settings");
    // The accessor returns a reference, so the assignment changes the value that later reads give
    // back.
    AppConst::LuaSecretKey() = "changed by a script";
    EXPECT_EQ(AppConst::LuaSecretKey(), "changed by a script");
    EXPECT_EQ(AppConst::WebUrl(), "http://u.test/base/");

    std::string package = (dir / "package").string();
    std::string data = (dir / "data").string();
    EXPECT_EQ(Util::DataPath(), data + "/hollin/");
    EXPECT_EQ(Util::AppContentPath(), package + "/streaming/");
    EXPECT_EQ(AppConst::FrameworkRoot(), package + "/Hollin");
    EXPECT_EQ(LuaConst::luaDir(), package + "/Hollin/Lua");
    EXPECT_EQ(LuaConst::luaResDir(), data + "/Android/Lua");
    EXPECT_EQ(LuaConst::zbsDir(), data + "/Android/Lua/mobdebug/");
}

TEST(AppConstDefaults, WithoutSettingsTheBuiltInValuesHold) {
    Testing::TempDir dir;
    Engine::PlayerOptions options;
    // The folder is empty, so there is no settings file and the accessors have to fall back.
    options.packagePath = dir.str();
    options.dataPath = (dir / "data").string();
    Engine::Player player(options);
    EXPECT_EQ(AppConst::LuaSecretKey(), "Gk8Yn7Cg+Oz7Ea/Ci4Qg9N");
    EXPECT_EQ(AppConst::WebUrl(), AppConst::kDefaultWebUrl);
    EXPECT_TRUE(AppConst::UseFileList);
    EXPECT_EQ(AppConst::LuaFileListName, "LuaFileList.lua");
    EXPECT_EQ(AppConst::SocketPort, 0);
}

}  // namespace
