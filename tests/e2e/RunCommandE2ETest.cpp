// hollin run on a copy of the fixture game folder: packed once, packed again only after a change,
// played with its plain scripts, with the development game server beside it on request.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>

#include "support/Programs.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Testing::ProgramResult;
using Testing::RunProgram;

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class RunCommand : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy(std::string(HOLLIN_FIXTURES) + "/gamefolder", Game(), fs::copy_options::recursive);
        if (const char* old = std::getenv("XDG_CACHE_HOME")) m_previous = old;
        setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    }
    void TearDown() override {
        if (m_previous) {
            setenv("XDG_CACHE_HOME", m_previous->c_str(), 1);
        } else {
            unsetenv("XDG_CACHE_HOME");
        }
    }
    std::string Game() const { return (dir / "game").string(); }
    ProgramResult Run(std::vector<std::string> extra) {
        std::vector<std::string> args = {"run", Game()};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunProgram(HOLLIN_PLAYER, args);
    }
    void Append(const std::string& file, const std::string& text) {
        std::ofstream(fs::path(Game()) / file, std::ios::app) << text;
    }
    void Write(const std::string& file, const std::string& text) {
        fs::create_directories((fs::path(Game()) / file).parent_path());
        std::ofstream(fs::path(Game()) / file, std::ios::trunc) << text;
    }
    // As many editors save: the new text beside the file, then moved over it.
    void Replace(const std::string& file, const std::string& text) {
        const fs::path target = fs::path(Game()) / file;
        const fs::path part = target.parent_path() / ("." + target.filename().string() + ".part");
        std::ofstream(part, std::ios::trunc) << text;
        fs::rename(part, target);
    }

    Testing::TempDir dir;

private:
    std::optional<std::string> m_previous;
};

TEST_F(RunCommand, PacksOnceAndAgainOnlyAfterAChange) {
    ProgramResult first = Run({"--frames", "20"});
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_TRUE(Has(first.output, "hollin run: packing ")) << first.output;
    EXPECT_TRUE(Has(first.output, "lua.bundle: ")) << first.output;
    EXPECT_TRUE(Has(first.output, "counter: Main.Start")) << first.output;
    // The package lives in the cache, not in the folder it is built from.
    EXPECT_FALSE(fs::exists(fs::path(Game()) / ".hollin"));
    for (const auto& entry : fs::recursive_directory_iterator(Game()))
        EXPECT_NE(entry.path().filename(), "version.json") << entry.path();

    ProgramResult second = Run({"--frames", "20"});
    ASSERT_EQ(second.status, 0) << second.output;
    EXPECT_TRUE(Has(second.output, "hollin run: the package is up to date")) << second.output;
    EXPECT_FALSE(Has(second.output, "lua.bundle: ")) << second.output;
    EXPECT_TRUE(Has(second.output, "counter: Main.Start")) << second.output;

    // A saved table is a change: packed again. The scripts are read from the folder itself.
    Append("config/i18nAppStrings.xml", "\n");
    Append("scripts/Main.lua", "print(\"run-test: the edited script\")\n");
    ProgramResult third = Run({"--frames", "20"});
    ASSERT_EQ(third.status, 0) << third.output;
    EXPECT_TRUE(Has(third.output, "hollin run: packing ")) << third.output;
    EXPECT_TRUE(Has(third.output, "run-test: the edited script")) << third.output;
}

// The text the probe's layout shows comes from the layout it includes.
std::string PartLayout(const std::string& text) {
    return R"({ "name": "Part", "components": [ { "type": "Text", "text": ")" + text + R"(" } ] })";
}

std::string Strings(const std::string& text) {
    return "<root><item key=\"1\" value_zh=\"" + text + "\" value_zh_tw=\"" + text + "\" english=\"" + text +
           "\" /></root>\n";
}

// The game reads a layout (by resource id, with a layout it includes) and a table at its start; then a
// script, the included layout and the table are saved while it plays, each bad version refused with the
// packer's own line, and a script saved last reads the layout and the table again.
TEST_F(RunCommand, ScriptsLayoutsAndTablesSavedWhileItPlaysReachTheGame) {
    Write("bundles/ui/UI/Probe.prefab",
          R"({ "name": "Probe", "children": [ { "template": "Part.prefab", "name": "Part" } ] })");
    Write("bundles/ui/UI/Part.prefab", PartLayout("first layout"));
    Write("config/resources.xml", "<root><item id=\"7\" editorPath=\"UI/Probe.prefab\" /></root>\n");
    Write("config/i18nAppStrings.xml", Strings("first text"));
    // Main.Start takes a while after its line, so the script below is saved while the start-up runs.
    Append("scripts/Main.lua",
           "function Main.Probe(when)\n"
           "    local view = ResourceManager.instance:InstantiateGameObject(7)\n"
           "    local part = view and view.transform:Find(\"Part\").gameObject:GetComponent(\"Text\")\n"
           "    print(\"run-test: \" .. when .. \": \" .. tostring(part and part.text) .. \" / \" ..\n"
           "          I18N.instance:GetString(1))\n"
           "end\n"
           "function Main.Start()\n"
           "    Main.Probe(\"at the start\")\n"
           "    print(\"counter: Main.Start\")\n"
           "    local t = os.clock()\n"
           "    while os.clock() - t < 0.5 do end\n"
           "end\n");
    Testing::BackgroundProgram game(
        {HOLLIN_PLAYER, "run", Game(), "--seconds", "300", "--setting", "FrameInterruptSeconds=60"},
        dir / "run.log");
    const auto limit = std::chrono::seconds(60);
    ASSERT_TRUE(game.WaitFor("counter: Main.Start", limit)) << game.output();
    Append("scripts/Counter.lua", "\nprint(\"run-test: Counter.lua saved\")\n");
    EXPECT_TRUE(Has(game.output(), "run-test: at the start: first layout / first text")) << game.output();
    ASSERT_TRUE(game.WaitFor("Reload: Counter.lua", limit)) << game.output();
    EXPECT_TRUE(Has(game.output(), "run-test: Counter.lua saved")) << game.output();

    const std::string layout = (fs::path(Game()) / "bundles/ui/UI/Part.prefab").string();
    Write("bundles/ui/UI/Part.prefab", PartLayout("second layout"));
    ASSERT_TRUE(game.WaitFor("Reload: bundles/ui/UI/Part.prefab", limit)) << game.output();
    Write("bundles/ui/UI/Part.prefab",
          R"({ "name": "Part", "components": [ { "type": "Text", "fontsize": 3 } ] })");
    ASSERT_TRUE(game.WaitFor("Reload refused, the layout loaded before stays in use: " + layout +
                                 ": /components/0/fontsize: unknown field \"fontsize\"",
                             limit))
        << game.output();

    // Only layouts and tables are taken in.
    Write("bundles/ui/UI/Icon.png", "not packed while it plays");
    ASSERT_TRUE(game.WaitFor("Not reloaded: bundles/ui/UI/Icon.png (", limit)) << game.output();

    const std::string table = (fs::path(Game()) / "config/i18nAppStrings.xml").string();
    Replace("config/i18nAppStrings.xml", Strings("second text"));
    ASSERT_TRUE(game.WaitFor("Reload: config/i18nAppStrings.xml", limit)) << game.output();
    Replace("config/i18nAppStrings.xml", "<root><item key=\"1\" english=\"unclosed\"></root>\n");
    ASSERT_TRUE(
        game.WaitFor("Reload refused, the table loaded before stays in use: " + table + ":1: ", limit))
        << game.output();

    Write("scripts/Probe.lua", "Main.Probe(\"after the saves\")\n");
    EXPECT_TRUE(game.WaitFor("run-test: after the saves: second layout / second text", limit))
        << game.output();
    // Asked to quit, it ends as any run does.
    ::kill(game.pid(), SIGTERM);
    EXPECT_EQ(game.Wait(limit), 0) << game.output();
}

TEST_F(RunCommand, ServerAddressReachesTheScriptsAndTheServerStopsWithThePlayer) {
    Append("scripts/Main.lua",
           "function Main.Start()\n"
           "    print(\"run-test: server \" .. tostring(Hollin.GameSettings.Get(\"SocketAddress\")) .. \":\" "
           "..\n"
           "          tostring(Hollin.GameSettings.Get(\"SocketPort\")))\n"
           "end\n");
    ProgramResult r = Run({"--server", "--frames", "20"});
    ASSERT_EQ(r.status, 0) << r.output;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.output, m, std::regex("hollin-devserver on 127\\.0\\.0\\.1:([0-9]+)")))
        << r.output;
    const int port = std::stoi(m[1].str());
    EXPECT_TRUE(Has(r.output, "run-test: server 127.0.0.1:" + std::to_string(port))) << r.output;

    // Nobody listens there any more.
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(s, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_NE(connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(s);
}

TEST_F(RunCommand, ARefusedFolderExits2BeforePlayingAndIsCheckedAgainNextTime) {
    ASSERT_EQ(Run({"--frames", "5"}).status, 0);
    Append("scripts/Counter.lua", "\nthis is not lua\n");
    for (int attempt = 0; attempt < 2; ++attempt) {
        ProgramResult r = Run({"--frames", "5"});
        EXPECT_EQ(r.status, 2) << r.output;
        EXPECT_TRUE(Has(r.output, "Counter.lua")) << r.output;
        EXPECT_TRUE(Has(r.output, "hollin run: scripts: 1 problem; the package was not written")) << r.output;
        EXPECT_FALSE(Has(r.output, "up to date")) << r.output;
        EXPECT_FALSE(Has(r.output, "counter: Main")) << r.output;
    }
}

TEST_F(RunCommand, RefusesFlagsItSetsItselfAndAMissingFolder) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const Case cases[] = {
        {{"run", "--frames", "5"}, "hollin run: the game folder comes first, not \"--frames\""},
        {{"run", (dir / "nothing").string()}, "hollin run: no such folder: "},
        {{"run", Game(), "--package", "x"}, "hollin run: --package is set by hollin run"},
        {{"run", Game(), "--watch"}, "hollin run: --watch is set by hollin run"},
        {{"run", Game(), "--assets-from", Game()}, "hollin run: --assets-from is set by hollin run"},
    };
    for (const Case& c : cases) {
        ProgramResult r = RunProgram(HOLLIN_PLAYER, c.args);
        EXPECT_EQ(r.status, 2) << r.output;
        EXPECT_TRUE(Has(r.output, c.error)) << r.output;
    }
    EXPECT_FALSE(fs::exists(dir / "cache"));
}

}  // namespace

namespace {

// A game of its own schema: proto/c2s.sproto and the development server's answers beside it.
class RunCommandOwnSchema : public RunCommand {
protected:
    void SetUp() override {
        RunCommand::SetUp();
        fs::remove_all(Game());
        fs::copy(std::string(HOLLIN_FIXTURES) + "/protogame", Game(), fs::copy_options::recursive);
        // Once connected it buys, and prints the server's answer.
        Write("scripts/Main.lua",
              "Main = {}\n"
              "function Main.Init() end\n"
              "function Main.Start()\n"
              "    Hollin.NetworkManager.AddLuaProcessC2S(Shop.Tag(\"buy\"), 2)\n"
              "    ClientNet.instance:Init()\n"
              "    ClientNet.instance:Connect(Hollin.GameSettings.Get(\"SocketAddress\"),\n"
              "                               Hollin.GameSettings.Get(\"SocketPort\"), false)\n"
              "end\n"
              "Network = {}\n"
              "function Network.OnInit() end\n"
              "function Network.OnNetStateChanged(state)\n"
              "    if state == 1 then Shop.Send(\"buy\", { item = 7, count = 2 }) end\n"
              "end\n"
              "function Network.OnResponseDataFun(bytes, length, protoName)\n"
              "    local handled = Shop.OnResponseDataFun(bytes, length, protoName)\n"
              "    if Shop.answers.buy then print(\"own-schema: \" .. Shop.answers.buy.msg) end\n"
              "    return handled\n"
              "end\n");
    }
};

}  // namespace

// The scripts read the schema as plain files read it (require "proto/c2s" from proto/), and the
// server hollin run starts reads and answers the game's own request.
TEST_F(RunCommandOwnSchema, TheServerAnswersTheGamesOwnRequest) {
    ProgramResult r = Run({"--server", "--seconds", "4"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(Has(r.output, "own-schema: 2 of item 7 bought {receipt}")) << r.output;
}
