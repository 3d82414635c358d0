/*
 * Checks that the preference store keeps typed values by key in a database file under the data
 * folder, and how it reports a file it cannot use. Each test works in its own temporary folder,
 * which the fixture passes to Application before the store is first used. The store and the folder
 * setting are process-wide, and the store opens again by itself on the next access after a Close.
 * Several tests rely on that: closing between write and read makes the read come from disk.
 */
#include "engine/core/PlayerPrefs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Debug.h"
#include "support/Programs.h"
#include "support/TempDir.h"

using Engine::PlayerPrefs;
using ::testing::HasSubstr;

namespace {

class PlayerPrefsTest : public ::testing::Test {
protected:
    void SetUp() override { UseDataFolder(dir.str()); }
    // Runs before the fixture's members are destroyed, so the store is closed while dir still
    // exists.
    void TearDown() override { PlayerPrefs::Close(); }

    // Closes before reconfiguring, so that the next access opens the store below the new folder.
    // The package paths need not exist because these tests use only the data folder.
    static void UseDataFolder(const std::string& data) {
        PlayerPrefs::Close();
        Engine::Application::Configure({"/nonexistent-package", data, "/nonexistent-package/streaming"});
    }

    Testing::TempDir dir;
};

// Collects the error lines the engine logs while it lives.
class ErrorLog {
public:
    // The listener keeps a pointer to this object, so the object must stay where it was built
    // until the destructor unregisters it. Console output is off meanwhile, because the tests
    // provoke errors on purpose.
    ErrorLog() {
        Engine::Debug::SetConsoleOutput(false);
        m_id = Engine::Debug::AddAnyThreadListener(
            [this](const std::string& m, const std::string&, Engine::LogType t) {
                // Only LogType::Error is recorded; other kinds do not change the counts the tests
                // check.
                if (t == Engine::LogType::Error) lines.push_back(m);
            });
    }
    ~ErrorLog() {
        Engine::Debug::RemoveAnyThreadListener(m_id);
        Engine::Debug::SetConsoleOutput(true);
    }
    std::vector<std::string> lines;

private:
    Engine::ListenerId m_id;
};

TEST_F(PlayerPrefsTest, KindsRoundTripAcrossReopen) {
    // The length is given because construction from a plain literal would stop at the NUL: 1 + 1 +
    // 1 + 2 + 3 + 1 = 9 bytes.
    const std::string bytes("a\0b\xC3\xA9\xE4\xB8\xAD\xFF", 9);  // NUL, UTF-8 and a byte no UTF-8 has
    const std::string key("k\0ey", 4);
    PlayerPrefs::SetInt("int", std::numeric_limits<int>::min());
    PlayerPrefs::SetFloat("float", 0.1f);
    PlayerPrefs::SetFloat("nan", std::numeric_limits<float>::quiet_NaN());
    PlayerPrefs::SetString("bytes", bytes);
    PlayerPrefs::SetString("empty", "");
    PlayerPrefs::SetString(key, "nul in the key");
    PlayerPrefs::SetString("", "empty key");
    PlayerPrefs::Save();
    PlayerPrefs::Close();

    EXPECT_EQ(PlayerPrefs::GetInt("int"), std::numeric_limits<int>::min());
    EXPECT_EQ(PlayerPrefs::GetFloat("float"), 0.1f);
    // The default is an ordinary number, so only a stored NaN passes. NaN compares unequal to
    // itself, hence isnan.
    EXPECT_TRUE(std::isnan(PlayerPrefs::GetFloat("nan", 1.0f)));
    EXPECT_EQ(PlayerPrefs::GetString("bytes"), bytes);
    EXPECT_TRUE(PlayerPrefs::HasKey("empty"));
    // A non-empty default tells a stored empty string from a missing key.
    EXPECT_EQ(PlayerPrefs::GetString("empty", "default"), "");
    EXPECT_EQ(PlayerPrefs::GetString(key), "nul in the key");
    EXPECT_EQ(PlayerPrefs::GetString("k"), "");  // the key is not cut at its NUL
    EXPECT_EQ(PlayerPrefs::GetString(""), "empty key");
}

TEST_F(PlayerPrefsTest, SetReplacesValueAndKind) {
    PlayerPrefs::SetInt("volume", 3);
    PlayerPrefs::SetInt("volume", 4);
    EXPECT_EQ(PlayerPrefs::GetInt("volume"), 4);
    PlayerPrefs::SetString("volume", "loud");
    // The int 4 is gone, not kept beside the string: a key holds one value of one kind.
    EXPECT_EQ(PlayerPrefs::GetInt("volume", -1), -1);
    EXPECT_EQ(PlayerPrefs::GetString("volume"), "loud");
}

TEST_F(PlayerPrefsTest, GetOfAnotherKindGivesTheDefault) {
    ErrorLog log;
    PlayerPrefs::SetInt("i", 7);
    PlayerPrefs::SetFloat("f", 2.5f);
    // The text would parse as a number, so the default of -1 below shows that nothing is
    // converted.
    PlayerPrefs::SetString("s", "12");
    EXPECT_EQ(PlayerPrefs::GetInt("s", -1), -1);
    EXPECT_EQ(PlayerPrefs::GetInt("f", -1), -1);
    EXPECT_EQ(PlayerPrefs::GetFloat("i", -1.0f), -1.0f);
    EXPECT_EQ(PlayerPrefs::GetFloat("s", -1.0f), -1.0f);
    EXPECT_EQ(PlayerPrefs::GetString("i", "d"), "d");
    EXPECT_EQ(PlayerPrefs::GetString("missing", "d"), "d");
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(PlayerPrefsTest, HasKeyDeleteKeyDeleteAll) {
    PlayerPrefs::SetInt("a", 1);
    PlayerPrefs::SetString("b", "2");
    PlayerPrefs::SetFloat("c", 3.0f);
    EXPECT_TRUE(PlayerPrefs::HasKey("a"));
    PlayerPrefs::DeleteKey("a");
    // Deleting a key that does not exist must pass without an exception.
    PlayerPrefs::DeleteKey("never-there");
    EXPECT_FALSE(PlayerPrefs::HasKey("a"));
    EXPECT_EQ(PlayerPrefs::GetInt("a", 9), 9);
    EXPECT_TRUE(PlayerPrefs::HasKey("b"));
    PlayerPrefs::DeleteAll();
    // Reopening makes the next checks prove that the rows are gone from the file.
    PlayerPrefs::Close();
    EXPECT_FALSE(PlayerPrefs::HasKey("b"));
    EXPECT_FALSE(PlayerPrefs::HasKey("c"));
}

TEST_F(PlayerPrefsTest, KeysAreDataNotSql) {
    // Pasted into a statement, the quote and parenthesis would end the literal early. Reading both
    // keys back shows the text was stored as it stands and the table survived.
    const std::string hostile = "x'); DROP TABLE prefs; --";
    PlayerPrefs::SetString(hostile, "v");
    PlayerPrefs::SetInt("other", 1);
    EXPECT_EQ(PlayerPrefs::GetString(hostile), "v");
    EXPECT_EQ(PlayerPrefs::GetInt("other"), 1);
}

TEST_F(PlayerPrefsTest, EachDataFolderHasItsOwnStore) {
    Testing::TempDir other;
    PlayerPrefs::SetInt("where", 1);
    EXPECT_EQ(PlayerPrefs::FilePath(), (dir / "PlayerPrefs.sqlite").string());
    UseDataFolder(other.str());
    EXPECT_FALSE(PlayerPrefs::HasKey("where"));
    PlayerPrefs::SetInt("where", 2);
    // Going back must give 1 again, not the 2 written to the other folder.
    UseDataFolder(dir.str());
    EXPECT_EQ(PlayerPrefs::GetInt("where"), 1);
}

TEST_F(PlayerPrefsTest, SetIsOnDiskWhenItReturns) {
    PlayerPrefs::SetString("before", "old");
    // The child must open its own connection: one carried across fork() is not safe to use.
    PlayerPrefs::Close();
    // The child calls neither Save nor Close, so what the parent reads afterwards must have been
    // written by the Set and Delete calls themselves.
    ASSERT_EQ(Testing::RunThenKill([] {
                  PlayerPrefs::SetInt("level", 42);
                  PlayerPrefs::SetFloat("speed", 1.25f);
                  PlayerPrefs::SetString("name", "Hollin");
                  PlayerPrefs::DeleteKey("before");
              }),
              "");

    EXPECT_EQ(PlayerPrefs::GetInt("level"), 42);
    EXPECT_EQ(PlayerPrefs::GetFloat("speed"), 1.25f);
    EXPECT_EQ(PlayerPrefs::GetString("name"), "Hollin");
    EXPECT_FALSE(PlayerPrefs::HasKey("before"));
}

// Writes and reads fail differently: a Set or Delete throws and logs nothing, while a Get or
// HasKey logs one error and gives the default or false.
TEST_F(PlayerPrefsTest, UnwritableDataFolderFailsSetsAndDefaultsGets) {
    // Below a plain file no folder can ever exist, whoever runs the test (root ignores modes).
    dir.Write("file", "");
    UseDataFolder((dir / "file" / "data").string());
    ErrorLog log;

    try {
        PlayerPrefs::SetInt("a", 1);
        ADD_FAILURE() << "SetInt stored into an unwritable folder";
    } catch (const Engine::PlayerPrefsError& e) {
        EXPECT_THAT(e.what(), HasSubstr((dir / "file" / "data" / "PlayerPrefs.sqlite").string()));
        EXPECT_THAT(e.what(), HasSubstr("\"a\""));
    }
    EXPECT_THROW(PlayerPrefs::SetFloat("a", 1.0f), Engine::PlayerPrefsError);
    EXPECT_THROW(PlayerPrefs::SetString("a", "x"), Engine::PlayerPrefsError);
    EXPECT_THROW(PlayerPrefs::DeleteKey("a"), Engine::PlayerPrefsError);
    EXPECT_THROW(PlayerPrefs::DeleteAll(), Engine::PlayerPrefsError);
    // The streamed front() is evaluated only if the check fails, and then there is a line to show.
    EXPECT_TRUE(log.lines.empty()) << "a failed Set must not log as well: " << log.lines.front();

    EXPECT_EQ(PlayerPrefs::GetInt("a", 5), 5);
    // An ASSERT, since the next line indexes the list.
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_THAT(log.lines[0], HasSubstr("\"a\""));
    EXPECT_EQ(PlayerPrefs::GetFloat("a", 0.5f), 0.5f);
    EXPECT_EQ(PlayerPrefs::GetString("a", "d"), "d");
    EXPECT_FALSE(PlayerPrefs::HasKey("a"));
    // One line per failed read: GetInt logged the first, then GetFloat, GetString and HasKey add
    // three.
    EXPECT_EQ(log.lines.size(), 4u);
}

TEST_F(PlayerPrefsTest, StoreThatIsNotADatabase) {
    dir.Write("PlayerPrefs.sqlite", std::string(4096, 'x'));
    ErrorLog log;
    EXPECT_THROW(PlayerPrefs::SetInt("a", 1), Engine::PlayerPrefsError);
    EXPECT_EQ(PlayerPrefs::GetInt("a", 5), 5);
    // The line comes from GetInt; SetInt reports by throwing alone.
    EXPECT_EQ(log.lines.size(), 1u);
    // The file is the player's; it is reported, never replaced.
    EXPECT_EQ(dir.Read("PlayerPrefs.sqlite"), std::string(4096, 'x'));
}

}  // namespace
