/*
 * Checks how LuaFileUtils turns a script name into bytes, either from encrypted bundles or, with
 * beZip off, from plain files found through search patterns. The bundle tests put their bundles on
 * disk first and then call Init, which fills the bundle list that later reads go through. A
 * missing script comes back as an empty optional, while data that fails to decrypt raises an
 * exception.
 */
#include <gtest/gtest.h>

#include "engine/core/Settings.h"
#include "engine/crypto/Aes.h"
#include "support/HostFixture.h"

namespace {

using Testing::LogCapture;

class ReaderTest : public Testing::HostTest {
protected:
    // The marker "<miss>" keeps a missing file apart from an empty one. Cipher errors are not
    // caught here and reach the test.
    std::string Read(const std::string& name) {
        auto bytes = LuaFileUtils::Instance().ReadFile(name);
        return bytes ? std::string(bytes->begin(), bytes->end()) : "<miss>";
    }
};

TEST_F(ReaderTest, TheUpdateBundleWinsAndNamesWithoutExtensionFindTheLuaAsset) {
    Ship(
        {{"Logic/Main.lua", "shipped main"}, {"Common/util.lua", "shipped util"}, {"plain", "no extension"}});
    // The update bundle holds Main alone, so Main must come from it while util must still be found
    // in the shipped bundle behind it.
    Testing::WriteScriptBundle(UpdateBundle("lua_update.bundle"), {{"Logic/Main.lua", "updated main"}},
                               false);
    LuaFileUtils::Instance().Init();
    ASSERT_EQ(LuaFileUtils::Instance().m_luaBundleList.size(), 2u);

    EXPECT_EQ(Read("Logic/Main.lua"), "updated main");
    EXPECT_EQ(Read("Logic/Main"), "updated main");  // as require of Logic.Main asks
    EXPECT_EQ(Read("Common/util.lua"), "shipped util");
    EXPECT_EQ(Read("Common/util"), "shipped util");
    // An asset shipped without an extension is found by its bare name too.
    EXPECT_EQ(Read("plain"), "no extension");
    // Another extension is not swapped for .lua, so the shipped util.lua does not answer for
    // util.txt.
    EXPECT_EQ(Read("Common/util.txt"), "<miss>");
}

TEST_F(ReaderTest, AByteReadMissLogsOneErrorAndAStringReadMissLogsNothing) {
    Ship({});
    LuaFileUtils::Instance().Init();
    {
        // The block ends this capture before the next one starts, so the count of one error below
        // belongs to the byte read alone.
        LogCapture log;
        EXPECT_FALSE(LuaFileUtils::Instance().ReadStringFromFile("nothing.lua").has_value());
        EXPECT_TRUE(log.entries().empty());
    }
    LogCapture log;
    // The leading space is kept as part of the name, and it shows up in the logged path.
    EXPECT_FALSE(LuaFileUtils::Instance().ReadFile(" Logic/Main.lua").has_value());
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_EQ(log.entries()[0].type, Engine::LogType::Error);
    EXPECT_EQ(log.entries()[0].text,
              "LuaFileUtils.ReadBytesFromAssetBundle Assets/luabundle/ Logic/Main.lua");
}

TEST_F(ReaderTest, BytesThatDoNotDecryptRaiseTheCipherError) {
    // Writing the archive directly leaves these entries unencrypted. Seventeen bytes are not a
    // whole number of 16-byte AES blocks and fail on length; 32 bytes are two whole blocks, so
    // that entry gets past the length check and must fail later.
    Engine::Archive::ZipWriter w;
    w.Add("Assets/luabundle/short.lua.bytes", "seventeen bytes!!");
    w.Add("Assets/luabundle/plain.lua.bytes", std::string(32, 'p'));
    // The folder has to exist before Save writes the archive into it.
    std::filesystem::create_directories(PackageBundle("").parent_path());
    w.Save(PackageBundle("lua.bundle").string());
    // This entry is properly encrypted, but with a key other than the one in force.
    Testing::WriteScriptBundle(PackageBundle("lua_update.bundle"), {{"wrongkey.lua", "x = 1"}}, false,
                               "another key, exactly 32 chars!!!");
    LuaFileUtils::Instance().Init();
    try {
        Read("short.lua");
        FAIL();
    } catch (const Engine::Crypto::CryptoError& e) {
        EXPECT_STREQ(e.what(), "Length of the data to decrypt is invalid.");
    }
    EXPECT_THROW(Read("plain.lua"), Engine::Crypto::CryptoError);
    EXPECT_THROW(Read("wrongkey.lua"), Engine::Crypto::CryptoError);
}

TEST_F(ReaderTest, TheKeySettingInForceDecidesEveryRead) {
    const std::string other = "another key, exactly 32 chars!!!";
    Testing::WriteScriptBundle(PackageBundle("lua.bundle"), {{"k.lua", "keyed"}}, false, other);
    LuaFileUtils::Instance().Init();
    // The same bundle fails, reads and fails again as the setting changes, with no second Init. So
    // the key is looked up at each read, and neither an earlier failure nor the decrypted text is
    // kept.
    EXPECT_THROW(Read("k.lua"), Engine::Crypto::CryptoError);  // the default key
    dir.Write("settings.json", R"({"LuaScriptKey": "another key, exactly 32 chars!!!"})");
    Engine::Settings::instance().Load((dir / "settings.json").string());
    EXPECT_EQ(Read("k.lua"), "keyed");
    Engine::Settings::instance().Clear();
    EXPECT_THROW(Read("k.lua"), Engine::Crypto::CryptoError);
}

TEST_F(ReaderTest, NoBundlesMeansEveryReadMisses) {
    LuaFileUtils::Instance().Init();
    EXPECT_TRUE(LuaFileUtils::Instance().m_luaBundleList.empty());
    EXPECT_EQ(Read("Main.lua"), "<miss>");
    EXPECT_NE(LuaFileUtils::Instance().FindFileError("Main.lua").find("no script bundle"), std::string::npos);
}

TEST_F(ReaderTest, PlainFileModeSearchesThePatternsInOrder) {
    LuaFileUtils& files = LuaFileUtils::Instance();
    // Plain-file mode needs no Init; the patterns set below are enough.
    files.beZip = false;
    dir.Write("first/Logic/Main.lua", "first");
    dir.Write("second/Logic/Main.lua", "second");
    dir.Write("second/Only.lua", "only second");
    // The name goes in place of the question mark without its .lua, so Logic/Main and
    // Logic/Main.lua both lead to first/Logic/Main.lua. The first pattern whose file exists wins.
    files.searchPaths = {(dir / "first/?.lua").string(), (dir / "second/?.lua").string()};
    EXPECT_EQ(Read("Logic/Main.lua"), "first");
    EXPECT_EQ(Read("Logic/Main"), "first");
    EXPECT_EQ(Read("Only"), "only second");
    EXPECT_EQ(Read("Missing.lua"), "<miss>");
    EXPECT_EQ(files.FindFile(""), "");
    // An absolute name bypasses the patterns and gets .lua added when it lacks it.
    EXPECT_EQ(files.FindFile("/abs/path"), "/abs/path.lua");
    EXPECT_EQ(files.FindFile("/abs/path.lua"), "/abs/path.lua");
    // The message lists one path per pattern, in search order, and the extension is not doubled.
    EXPECT_EQ(files.FindFileError("Missing.lua"), "\n\tno file '" + (dir / "first/Missing.lua").string() +
                                                      "'\n\tno file '" +
                                                      (dir / "second/Missing.lua").string() + "'");
    // The runtime's own script is built in for plain-file runs.
    EXPECT_EQ(Read(Engine::Lua::LuaState::kBootstrapName),
              std::string(Engine::Lua::LuaState::BootstrapSource()));

    dir.Write("package/Hollin/Lua/notes.txt", "notes");
    EXPECT_EQ(files.ReadOtherFile("notes.txt"), "notes");
    // This path leads back to the very file just read, so it is the climb out of the folder that
    // is refused, not a missing file.
    EXPECT_FALSE(files.ReadOtherFile("../Lua/notes.txt").has_value());
}

}  // namespace
