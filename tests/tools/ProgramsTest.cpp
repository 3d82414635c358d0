// The network tools as programs, run from outside the way a developer runs them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "DevGameServer.h"
#include "support/TempDir.h"

namespace {

struct Result {
    int status = -1;
    std::string output;  // standard output and standard error together
};

std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs the program, killed after a minute so a run that would never end fails instead of hanging.
Result Exec(const std::string& program, const std::vector<std::string>& args) {
    std::string cmd = "timeout -s KILL 60 " + Quote(program);
    for (const auto& a : args)
        cmd += " " + Quote(a);
    cmd += " 2>&1";
    Result r;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.output.append(buf, n);
    const int raw = pclose(p);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

TEST(ProgramsTest, BadArgumentsExitTwoWithTheReason) {
    Testing::TempDir dir;
    const std::string root = dir.str();
    struct Case {
        const char* program;
        std::vector<std::string> args;
        std::string message;
    };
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
        {HOLLIN_DEVCLIENT,
         {"--connect", "127.0.0.1:80x", "--say", "hi"},
         "hollin-devclient: the port needs a whole number from 1 to 65535, not \"80x\"\n"},
        {HOLLIN_DEVCLIENT,
         {"--connect", "127.0.0.1:80", "--say", "hi", "--timeout", "5s"},
         "hollin-devclient: --timeout needs a whole number from 1 to 86400, not \"5s\"\n"},
        {HOLLIN_DEVCLIENT, {"--connect", "127.0.0.1:80", "--say"}, "hollin-devclient: --say needs a value\n"},
    };
    for (const auto& c : cases) {
        const Result r = Exec(c.program, c.args);
        EXPECT_EQ(r.status, 2) << r.output;
        EXPECT_EQ(r.output.rfind(c.message, 0), 0u) << r.output;
    }
}

// A server that accepts every connection and then fails it: the client reconnects again and again,
// and its time-out still ends the run.
TEST(ProgramsTest, TheDevClientsTimeOutIsOneDeadlineForTheWholeRun) {
    DevGameServer::Options options;
    options.oversizedOnConnect = true;
    DevGameServer server(options);
    const Result r = Exec(HOLLIN_DEVCLIENT, {"--connect", "127.0.0.1:" + std::to_string(server.port()),
                                             "--say", "hi", "--timeout", "3"});
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("hollin-devclient: gave up after 3 s; 0 of 1 answered"), std::string::npos)
        << r.output;
    EXPECT_GE(server.connections(), 2);
}

}  // namespace
