/*
 * Checks the log file the logger writes: its name, the layout of its entries, the level switches,
 * the threads it accepts, and what happens while it can't be written. The fixture starts the
 * logger after the player and shuts it down before the player goes, and the tests log first and
 * then read the whole file back. Text that fails to reach the file waits in a capped buffer and
 * goes out ahead of the next message that succeeds. The switches and the cap are static, so a
 * changed value has to be put back.
 */
#include "runtime/GameLogger.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "engine/core/Application.h"
#include "support/PlayerFixture.h"

namespace {

namespace fs = std::filesystem;

class GameLoggerTest : public Testing::PlayerTest {
protected:
    void SetUp() override {
        PlayerTest::SetUp();
        GameLogger::Init();
    }
    void TearDown() override {
        // Restored here and not in the test that lowers it, so the cap comes back even if that
        // test stops early.
        GameLogger::SetPendingTextCapForTests(GameLogger::kPendingTextCap);
        GameLogger::Shutdown();
        PlayerTest::TearDown();
    }
    std::string File() { return Testing::ReadFile(GameLogger::logFileSavePath()); }
};

TEST_F(GameLoggerTest, TheRunFileLivesInTheGamelogFolderNamedAfterTheStartTime) {
    // The folder text ends in "/" and the file format adds another: both slashes stay.
    fs::path path = GameLogger::logFileSavePath();
    EXPECT_TRUE(path.string().starts_with(Engine::Application::persistentDataPath() + "/gamelog//output_"));
    std::string name = path.filename().string();
    // Only the length is compared, since the digits depend on the clock: 7 for the prefix, 14 for
    // the time and 4 for the extension make 25.
    ASSERT_EQ(name.size(), std::string("output_yyyyMMddhhmmss.txt").size()) << name;
    EXPECT_TRUE(name.starts_with("output_"));
    EXPECT_TRUE(name.ends_with(".txt"));
    EXPECT_TRUE(fs::is_directory(Engine::Application::persistentDataPath() + "/gamelog"));
}

TEST(GameLoggerName, UsesTheTwelveHourClockSoMorningAndAfternoonRunsShareAName) {
    std::tm morning{};
    // std::tm counts years from 1900 and months from 0, so month 11 comes out as 12.
    morning.tm_year = 2026 - 1900;
    morning.tm_mon = 11;
    morning.tm_mday = 3;
    morning.tm_hour = 1;
    morning.tm_min = 5;
    morning.tm_sec = 7;
    std::tm afternoon = morning;
    afternoon.tm_hour = 13;
    std::tm midnight = morning;
    midnight.tm_hour = 0;
    // Hour 1 and hour 13 both print as 01, and hour 0 prints as 12, so a midnight run sorts after
    // a morning one.
    EXPECT_EQ(GameLogger::FileNameFor(morning), "20261203010507");
    EXPECT_EQ(GameLogger::FileNameFor(afternoon), "20261203010507");
    EXPECT_EQ(GameLogger::FileNameFor(midnight), "20261203120507");
}

TEST_F(GameLoggerTest, EntriesCarryStackTracesOnlyForErrorsAndExceptions) {
    GameLogger::Log("plain");
    GameLogger::LogWarning("careful");
    std::string afterInfo = File();
    // Each entry ends its own line and is followed by an empty one.
    EXPECT_EQ(afterInfo, "plain\n\ncareful\n\n");

    Engine::Debug::LogMessage(Engine::LogType::Error, "broken", "at Frame()");
    Engine::Debug::LogMessage(Engine::LogType::Exception, "Boom: bad", "at Throw()\nat Caller()");
    Engine::Debug::LogMessage(Engine::LogType::Assert, "asserted", "at Check()");
    // Cuts off the two earlier entries. An assert gets no trace even though one was passed in.
    EXPECT_EQ(File().substr(afterInfo.size()),
              "broken\nat Frame()\n\nBoom: bad\nat Throw()\nat Caller()\n\nasserted\n\n");
}

TEST_F(GameLoggerTest, ColourVariantsWriteExactlyWhatLogWrites) {
    GameLogger::Log("x");
    GameLogger::LogGreen("x");
    GameLogger::LogRed("x");
    GameLogger::LogYellow("x");
    GameLogger::LogCyan("x");
    GameLogger::LogWithColor("x", "#123456");
    GameLogger::LogFormatWithColor("{0}", "red", "x");
    GameLogger::LogFormat("{0}-{1}", 4, "y");
    // Seven calls give a plain "x", with no colour markup in the file, and the last gives "4-y".
    EXPECT_EQ(File(), "x\n\nx\n\nx\n\nx\n\nx\n\nx\n\nx\n\n4-y\n\n");
    EXPECT_EQ(GameLogger::FmtColor("red", "text"), "text");
}

TEST_F(GameLoggerTest, SwitchesSilenceTheirLevelsAndAssertStillAnswers) {
    GameLogger::s_errorLogEnable = false;
    GameLogger::LogError("hidden");
    // The switch hides the message only; the condition is still returned, so callers can branch on
    // it.
    EXPECT_FALSE(GameLogger::Assert(false, "hidden too"));
    EXPECT_TRUE(GameLogger::Assert(true, "fine"));
    GameLogger::s_errorLogEnable = true;
    GameLogger::s_debugLogEnable = false;
    GameLogger::Log("quiet");
    GameLogger::LogGreen("quiet");
    GameLogger::s_debugLogEnable = true;
    GameLogger::s_warningLogEnable = false;
    GameLogger::LogWarning("quiet");
    GameLogger::s_warningLogEnable = true;
    EXPECT_EQ(File(), "");
    // With the switch on again the same failing condition writes its message, which shows that the
    // empty file above was due to the switches.
    EXPECT_FALSE(GameLogger::Assert(false, "shown"));
    EXPECT_TRUE(File().starts_with("shown\n"));
}

TEST_F(GameLoggerTest, AFailedWriteKeepsTheTextForTheNextMessage) {
    GameLogger::Log("first");
    fs::path folder = fs::path(GameLogger::logFileSavePath()).parent_path();
    fs::path moved = folder.string() + ".away";
    // Moving the folder away and putting a plain file under its name makes the path unusable, so
    // the logger can't simply create the folder again.
    fs::rename(folder, moved);
    {
        std::ofstream blocker(folder);  // a file where the folder was
    }
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(GameLogger::Log("lost?"));
    EXPECT_NO_THROW(GameLogger::Log("still?"));
    std::string err = testing::internal::GetCapturedStderr();
    // The waiting text has single line ends. The empty line comes with a successful write, so the
    // three messages that go out together later share one.
    EXPECT_EQ(GameLogger::pendingText(), "lost?\nstill?\n");
    EXPECT_NE(err.find("GameLogger: cannot write"), std::string::npos);

    // The blocking file must go first, or the folder can't take its old name back.
    fs::remove(folder);
    fs::rename(moved, folder);
    GameLogger::Log("back");
    EXPECT_EQ(File(), "first\n\nlost?\nstill?\nback\n\n");
    EXPECT_EQ(GameLogger::pendingText(), "");
}

TEST_F(GameLoggerTest, AnUnwritableFileKeepsOnlyTheNewestTextAndSaysHowMuchWasDropped) {
    // Ten entries of 9 bytes make 90. Four fit into 40 bytes (36) and a fifth would make 45, so
    // six are dropped: 54 bytes. The notice itself does not count towards the cap.
    GameLogger::SetPendingTextCapForTests(40);
    GameLogger::Log("first");
    fs::path folder = fs::path(GameLogger::logFileSavePath()).parent_path();
    fs::path moved = folder.string() + ".away";
    fs::rename(folder, moved);
    { std::ofstream blocker(folder); }
    testing::internal::CaptureStderr();
    for (int i = 0; i < 10; ++i)
        GameLogger::Log(fmt::format("entry {:02}", i));  // nine bytes each with the line end
    const std::string kept = "entry 06\nentry 07\nentry 08\nentry 09\n";
    const std::string dropped = "[log] 54 bytes dropped: the log file could not be written\n";
    EXPECT_EQ(GameLogger::pendingText(), dropped + kept);

    // One message longer than the cap keeps its end.
    GameLogger::Log(std::string(30, 'a') + std::string(30, 'b'));
    // The message is 61 bytes with its line end, and its last 40 are kept: 9 a, 30 b and the line
    // end. The 21 cut off, the 36 that were waiting and the 54 from before make 111.
    EXPECT_EQ(GameLogger::pendingText(), "[log] 111 bytes dropped: the log file could not be written\n" +
                                             std::string(9, 'a') + std::string(30, 'b') + "\n");
    // Ends the capture; the error output was caught only to keep it out of the test's own.
    testing::internal::GetCapturedStderr();

    fs::remove(folder);
    fs::rename(moved, folder);
    GameLogger::Log("back");
    std::string tail = std::string(9, 'a') + std::string(30, 'b') + "\nback\n\n";
    EXPECT_EQ(File(), "first\n\n[log] 111 bytes dropped: the log file could not be written\n" + tail);
    EXPECT_EQ(GameLogger::pendingText(), "");
    // The count starts again after a good write.
    GameLogger::Log("next");
    // A notice repeated before "next" would break this match.
    EXPECT_TRUE(File().ends_with(tail + "next\n\n"));
}

TEST_F(GameLoggerTest, OnlyMainThreadMessagesReachTheFileWhileAllThreadsLogSafely) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i)
                GameLogger::Log("worker " + std::to_string(t));
        });
    }
    for (int i = 0; i < 50; ++i)
        GameLogger::Log("main");
    // The threads must have ended before the file is read, so that no worker message can still be
    // on its way.
    for (auto& t : threads)
        t.join();
    std::string file = File();
    EXPECT_EQ(file.find("worker"), std::string::npos);
    std::size_t mains = 0;
    // Searching for the line with its empty line after it counts whole entries, so text mixed in
    // from another thread would lower the count.
    for (std::size_t at = file.find("main\n\n"); at != std::string::npos; at = file.find("main\n\n", at + 1))
        ++mains;
    EXPECT_EQ(mains, 50u);
}

TEST_F(GameLoggerTest, ASecondRunInTheSameSecondAppendsToTheSameFile) {
    GameLogger::Log("run one");
    std::string first = GameLogger::logFileSavePath();
    GameLogger::Shutdown();
    GameLogger::Init();
    GameLogger::Log("run two");
    // The name follows the start time to the second, so the two runs share a file only if both
    // began within the same one.
    if (GameLogger::logFileSavePath() != first) GTEST_SKIP() << "the clock moved on between the two starts";
    EXPECT_EQ(File(), "run one\n\nrun two\n\n");
}

}  // namespace
