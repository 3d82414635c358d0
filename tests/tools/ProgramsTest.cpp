// The network tools as programs, run from outside the way a developer runs them.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include "DevGameServer.h"
#include "support/Programs.h"
#include "support/TempDir.h"

namespace {

using Testing::ProgramResult;
using Testing::RunProgram;

TEST(ProgramsTest, BadArgumentsExitTwoWithTheReason) {
    Testing::TempDir dir;
    const std::string root = dir.str();
    struct Case {
        const char* program;
        std::vector<std::string> args;
        std::string message;
    };
    // Each case has one fault and is otherwise complete, so the reason printed is the one under
    // test. A number must be digits from end to end: "12x", "5s", " 12" and "+5" are all refused,
    // not read as far as they go. The servers accept port 0, which lets the system choose a free
    // one, but the client needs a real port and starts at 1. The upper limit of --delay,
    // 2147483647, is the largest signed 32-bit integer.
    const Case cases[] = {
        {HOLLIN_UPDATESERVER,
         {"--root", root, "--port", "12x"},
         "hollin-updateserver: --port needs a whole number from 0 to 65535, not \"12x\"\n"},
        {HOLLIN_UPDATESERVER,
         {"--root", root, "--port", "70000"},
         "hollin-updateserver: --port needs a whole number from 0 to 65535, not \"70000\"\n"},
        {HOLLIN_UPDATESERVER, {"--root"}, "hollin-updateserver: --root needs a value\n"},
        {HOLLIN_UPDATESERVER, {"--port", "0"}, "hollin-updateserver: --root is required\n"},
        {HOLLIN_UPDATESERVER,
         {"--root", root, "--tls", "cert.pem"},
         "hollin-updateserver: --tls needs 2 values\n"},
        {HOLLIN_UPDATESERVER,
         {"--root", root, "--chunk-bytes", "0"},
         "hollin-updateserver: --chunk-bytes needs a whole number from 1 to 1048576, not \"0\"\n"},
        {HOLLIN_UPDATESERVER,
         {"--root", root, "--header-delay-ms", "-5"},
         "hollin-updateserver: --header-delay-ms needs a whole number from 0 to 60000, not \"-5\"\n"},
        {HOLLIN_DEVCLIENT,
         {"--connect", "127.0.0.1:80x", "--say", "hi"},
         "hollin-devclient: the port needs a whole number from 1 to 65535, not \"80x\"\n"},
        {HOLLIN_DEVCLIENT,
         {"--connect", "127.0.0.1:80", "--say", "hi", "--timeout", "5s"},
         "hollin-devclient: --timeout needs a whole number from 1 to 86400, not \"5s\"\n"},
        {HOLLIN_DEVCLIENT, {"--connect", "127.0.0.1:80", "--say"}, "hollin-devclient: --say needs a value\n"},
        {HOLLIN_DEVSERVER,
         {"--port", " 12"},
         "hollin-devserver: --port needs a whole number from 0 to 65535, not \" 12\"\n"},
        {HOLLIN_DEVSERVER,
         {"--delay", "+5"},
         "hollin-devserver: --delay needs a whole number from 0 to 2147483647, not \"+5\"\n"},
    };
    for (const auto& c : cases) {
        const ProgramResult r = RunProgram(c.program, c.args);
        EXPECT_EQ(r.status, 2) << r.output;
        // With position 0, rfind can match only at the very start, so this asks whether the output
        // begins with the message. Text after it is allowed.
        EXPECT_EQ(r.output.rfind(c.message, 0), 0u) << r.output;
    }
}

// A server that accepts every connection and then fails it: the client reconnects again and again,
// and its time-out still ends the run.
TEST(ProgramsTest, TheDevClientsTimeOutIsOneDeadlineForTheWholeRun) {
    // The server runs inside the test process, so its connection count can be read directly once
    // the client has ended.
    DevGameServer::Options options;
    options.oversizedOnConnect = true;
    DevGameServer server(options);
    const ProgramResult r = RunProgram(
        HOLLIN_DEVCLIENT,
        {"--connect", "127.0.0.1:" + std::to_string(server.port()), "--say", "hi", "--timeout", "3"});
    // Running out of time exits 1; status 2 is for bad arguments, as in the test above.
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("hollin-devclient: gave up after 3 s; 0 of 1 answered"), std::string::npos)
        << r.output;
    // At least two connections prove that the client did reconnect within its 3 s. A time-out that
    // began anew with each connection would never run out here, since each one fails at once.
    EXPECT_GE(server.connections(), 2);
}

// With --quiet the server answers as before but prints no line per message: the port, the connection
// and its end only, so a load test measures the client.
TEST(ProgramsTest, AQuietDevServerAnswersWithoutALinePerMessage) {
    Testing::TempDir dir;
    // Port 0 avoids a clash with whatever else is running. The server prints the port it was given
    // as its first line.
    Testing::BackgroundProgram server({HOLLIN_DEVSERVER, "--port", "0", "--quiet"},
                                      dir.path() / "server.txt");
    // Waits for the line's end, not just for some output, or a port such as 54321 might be read as
    // 54. The ASSERT also guards the find below, which relies on the newline being there.
    ASSERT_TRUE(server.WaitFor("\n", std::chrono::seconds(10))) << server.output();
    const std::string port = server.output().substr(0, server.output().find('\n'));
    const ProgramResult r =
        RunProgram(HOLLIN_DEVCLIENT, {"--connect", "127.0.0.1:" + port, "--say", "hi", "--count", "3"});
    EXPECT_EQ(r.status, 0) << r.output;
    // The client's exit does not mean that the server has already noticed it. Killing the server
    // before it prints the closing line could also hide per-message lines that were still to come.
    ASSERT_TRUE(server.WaitFor("closed", std::chrono::seconds(10))) << server.output();
    server.Kill(SIGTERM);
    const std::string out = server.output();
    // The bracket before the word ties the match to the end of a line's prefix, so "disconnected"
    // would not pass for it.
    EXPECT_NE(out.find("] connected"), std::string::npos) << out;
    // The client's three messages were answered, as its exit status shows, so the missing lines
    // come from --quiet and not from a lack of traffic.
    EXPECT_EQ(out.find("sayhello"), std::string::npos) << out;
    EXPECT_EQ(out.find("heartbeat"), std::string::npos) << out;
}

// The server keeps only its newest lines, so a long run does not grow without end.
TEST(ProgramsTest, TheDevServerKeepsItsNewestLinesOnly) {
    DevGameServer::Options options;
    // Three is fewer than the five messages sent below, so the oldest lines have to go.
    options.keepLines = 3;
    DevGameServer server(options);
    const ProgramResult r = RunProgram(
        HOLLIN_DEVCLIENT,
        {"--connect", "127.0.0.1:" + std::to_string(server.port()), "--say", "hi", "--count", "5"});
    EXPECT_EQ(r.status, 0) << r.output;
    ASSERT_TRUE(server.WaitFor([&] { return server.sayhelloCount() == 5; }));
    // The closing line is logged after the last message, perhaps after the client has exited.
    // Reading the lines earlier could find a message as the newest one. The result is not checked
    // here because the test on the last line fails if the wait runs out.
    server.WaitFor([&] { return server.openClients() == 0; });
    const std::vector<std::string> lines = server.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines.back().find("closed"), std::string::npos) << lines.back();
    // The connection was logged before all the messages, so it is the first line to be dropped.
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("connected"), std::string::npos) << line;
}

}  // namespace
