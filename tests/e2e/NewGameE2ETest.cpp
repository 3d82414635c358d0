// hollin new writes a starter game that hollin-pack game packs, the player runs against the development
// server, and whose own script tests pass as written.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/Programs.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Testing::ProgramResult;
using Testing::RunProgram;

// The folder of the built programs; StartDevServer appends the server's name to it.
const std::string kBin = HOLLIN_BIN;

// The development server on a port the system picks (its first line of output).
std::unique_ptr<Testing::BackgroundProgram> StartDevServer(const fs::path& log, int& port) {
    // Port 0 asks the system for a free port, so tests running side by side do not collide.
    auto server = std::make_unique<Testing::BackgroundProgram>(
        std::vector<std::string>{kBin + "/hollin-devserver", "--port", "0"}, log);
    // At most 1000 polls 10 ms apart, about ten seconds; a server that has already exited ends the
    // wait early.
    for (int i = 0; i < 1000 && server->running(); ++i) {
        const std::string text = server->output();
        // The port is read only once its newline is there: "408" out of a half-written "40873"
        // would pass for a port.
        const auto line = text.find('\n');
        if (line != std::string::npos) {
            port = std::stoi(text.substr(0, line));
            return server;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // On failure port keeps the caller's value, so a caller that starts from 0 can assert on it.
    ADD_FAILURE() << "hollin-devserver did not start: " << server->output();
    return server;
}

// Counts the lines that begin with start. A last line without a newline counts too, while a
// newline at the very end adds no empty line, because at then equals the size and the loop stops.
std::size_t Lines(const std::string& text, const std::string& start) {
    std::size_t n = 0;
    for (std::size_t at = 0; at < text.size();) {
        const auto end = text.find('\n', at);
        if (text.compare(at, start.size(), start) == 0) ++n;
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return n;
}

// SetUp runs before each test, so each one gets a game freshly written and packed; a failed
// assertion there keeps the test body from running.
class NewGame : public ::testing::Test {
protected:
    void SetUp() override {
        ProgramResult made = RunProgram(HOLLIN_PLAYER, {"new", game});
        ASSERT_EQ(made.status, 0) << made.output;
        newOutput = made.output;
        ProgramResult packed = RunProgram(HOLLIN_PACK, {"game", "--src", game, "--out", pkg});
        ASSERT_EQ(packed.status, 0) << packed.output;
    }

    // Must stay above game and pkg: members are initialised in the order they are declared, and
    // both paths are made from dir.
    Testing::TempDir dir;
    const std::string game = (dir / "mygame").string();
    const std::string pkg = (dir / "mygame-pkg").string();
    std::string newOutput;
};

TEST_F(NewGame, WritesOneLinePerFileAndTheCommandsToPackAndRunIt) {
    std::size_t files = 0;
    // Counted on disk and compared with the output, so a file written without its "wrote " line
    // makes the numbers differ.
    for (const auto& e : fs::recursive_directory_iterator(game))
        if (e.is_regular_file()) ++files;
    EXPECT_EQ(Lines(newOutput, "wrote "), files) << newOutput;
    // A WAV header takes only some dozens of bytes, so this size means the file holds sound as
    // well.
    EXPECT_GT(fs::file_size(fs::path(game) / "bundles/audio/Audio/Click.wav"), 10000u);
    EXPECT_NE(newOutput.find("hollin-pack game --src " + game + " --out " + pkg), std::string::npos)
        << newOutput;
    EXPECT_NE(newOutput.find("hollin --package " + pkg + " --frames 120"), std::string::npos) << newOutput;
}

TEST_F(NewGame, PlaysThePanelAndShowsTheServersAnswer) {
    int port = 0;
    auto server = StartDevServer(dir / "server.log", port);
    ASSERT_GT(port, 0);
    ProgramResult r = RunProgram(
        // Real time, not as-fast-as-possible frames: the answer takes the time it takes on a loaded machine.
        HOLLIN_PLAYER, {"--package", pkg, "--data", (dir / "data").string(), "--seconds", "4", "--setting",
                        "SocketPort=" + std::to_string(port), "--screenshot", (dir / "s.png").string()});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("mygame: StartPanel shown on WindowPanel"), std::string::npos) << r.output;
    // Both answer checks stop at the colon, which leaves the wording of the answer itself free.
    EXPECT_NE(r.output.find("mygame: the server answered 0:"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("mygame: label \"服务器回答："), std::string::npos) << r.output;
    EXPECT_TRUE(fs::exists(dir / "s.png")) << r.output;
}

TEST_F(NewGame, WithoutAServerTheLabelSaysSo) {
    // A port bound but never listened on, held for the whole test so that no other test's server can
    // take it: the server of the settings is refused.
    const int held = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(held, 0);
    // Zeroed, so sin_port is 0 and bind picks a free port; getsockname then reads back which one.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(held, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(held, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int port = ntohs(address.sin_port);
    ProgramResult r =
        RunProgram(HOLLIN_PLAYER, {"--package", pkg, "--data", (dir / "data").string(), "--seconds", "3",
                                   "--setting", "SocketPort=" + std::to_string(port)});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("mygame: StartPanel shown on WindowPanel"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("mygame: label \"没有服务器\""), std::string::npos) << r.output;
    ::close(held);
}

TEST_F(NewGame, ItsOwnScriptTestsPass) {
    // The tests come from the written folder, the game they run against from the package made in
    // SetUp.
    ProgramResult r = RunProgram(HOLLIN_PLAYER, {"--test-scripts", game + "/tests", "--package", pkg});
    EXPECT_EQ(r.status, 0) << r.output;
    // The text before the 0 matters: " passed, 10 failed" does not contain it, whereas a search
    // for "0 failed" alone would match.
    EXPECT_NE(r.output.find(" passed, 0 failed"), std::string::npos) << r.output;
}

TEST(NewGameRefusal, AFolderThatIsNotEmptyOrNotAFolderIsRefusedWithNothingWritten) {
    Testing::TempDir dir;
    dir.Write("full/keep.txt", "mine");
    dir.Write("file", "mine");
    for (const std::string name : {"full", "file"}) {
        const std::string target = (dir / name).string();
        ProgramResult r = RunProgram(HOLLIN_PLAYER, {"new", target});
        EXPECT_EQ(r.status, 2) << r.output;
        // The whole output is compared, so even one extra line fails the test.
        EXPECT_EQ(r.output, "hollin new: " + target + " exists and is not " +
                                (name == "full" ? "empty" : "a folder") + ": nothing written\n");
    }
    EXPECT_EQ(dir.Read("full/keep.txt"), "mine");
    EXPECT_EQ(dir.Read("file"), "mine");
    // Reading keep.txt back would miss a new file beside it; the count of entries catches that.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir / "full"))
        ++entries;
    EXPECT_EQ(entries, 1u);

    // An empty folder is taken.
    fs::create_directories(dir / "empty");
    ProgramResult r = RunProgram(HOLLIN_PLAYER, {"new", (dir / "empty").string()});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(fs::exists(dir / "empty/scripts/Main.lua"));
}

}  // namespace
