// hollin-accountserver [--rules FILE] [--state FILE] [--host ADDR] [--port N]
// The local account service of development builds: sign-in, profiles and play-time limits.
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "AccountServer.h"
#include "common/Flags.h"

namespace {

// The signal handler receives just a signal number, so it reaches the server through this pointer.
// It stays null until main has built the server, and OnSignal checks for that.
Hollin::AccountServer* g_server = nullptr;

extern "C" void OnSignal(int) {
    if (g_server) g_server->Stop();
}

constexpr const char* kHelp =
    R"(usage: hollin-accountserver [--rules FILE] [--state FILE] [--host ADDR] [--port N]

The local account service of development builds. It signs players in by user name, answers their
profile and tells the game whether a player may play, by the play-time rules of FILE. The first line
it prints is the port it listens on (--port 0, the default, lets the system pick one).

  --rules FILE   play-time rules (JSON); without it everyone may play all day:
                   { "minutesPerDay": 90, "allowedHours": ["20:00-21:00"], "maxGapSeconds": 60,
                     "users": { "alice": { "minutesPerDay": 0.5 } } }
                 minutes may be fractions; hours are local time, a window may run over midnight;
                 "users" overrides the rules for an account name or a local identifier
  --state FILE   keep tokens and today's play time in FILE across restarts
  --host ADDR    the address to listen on (default 127.0.0.1)
  --port N       the port (default 0: any)
  --help         this text

Endpoints (GET; every answer is JSON, errors are {"error": "..."} with 400, 401 or 404):
  /signin?user=NAME          -> {"token", "objectId", "openId", "name"}
  /profile                   Authorization: Bearer TOKEN -> {"openId", "objectId", "name"}
  /play/check?localId=ID     or with the bearer token -> {"code", "remainingMinutes", "message"}
                             code 500: may play, 501: outside the allowed hours,
                             502: today's minutes are used up
  /play/leave?localId=ID     or with the bearer token: play ends until the next check
)";

// Returns the exit status so that main can write "return Usage(...)": 2 means a bad command line,
// while failures at run time end with 1.
int Usage(const char* problem) {
    std::fprintf(stderr, "hollin-accountserver: %s\n", problem);
    std::fprintf(stderr,
                 "usage: hollin-accountserver [--rules FILE] [--state FILE] [--host ADDR] [--port N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Help is recognised when it is the sole argument; next to other arguments it goes to the flag
    // parser below.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    std::string rulesFile, stateFile, host;
    int port = 0;
    // Parsing has a try block of its own so that a UsageError ends with 2 and not with the 1 of
    // the block below. The results are declared outside because the server needs them later.
    try {
        const Hollin::Tools::Flags flags(args, {{"--rules"}, {"--state"}, {"--host"}, {"--port"}});
        rulesFile = flags.GetOr("--rules", "");
        stateFile = flags.GetOr("--state", "");
        host = flags.GetOr("--host", "127.0.0.1");
        // The range check of 0 to 65535 makes the narrowing to int lossless.
        port = static_cast<int>(flags.IntOr("--port", 0, 65535, 0));
    } catch (const Hollin::Tools::UsageError& e) {
        return Usage(e.what());
    }
    try {
        Hollin::AccountRules rules =
            rulesFile.empty() ? Hollin::AccountRules() : Hollin::AccountRules::Load(rulesFile);
        Hollin::AccountServer server(std::move(rules), stateFile);
        // The pointer is set before the handlers are installed and before Listen blocks, so a
        // signal that arrives while serving finds the server.
        g_server = &server;
        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
        // Blocks until Stop, and its result becomes the exit status. The callback gets the port
        // really bound, which differs from the requested one when that was 0.
        return server.Listen(host, port, [&](int bound) {
            std::printf("%d\n", bound);
            std::printf("account service at http://%s:%d/\n", host.c_str(), bound);
            // Output to a pipe is buffered in blocks, so without the flush a parent process
            // waiting for the port line would not see it while the server runs.
            std::fflush(stdout);
        });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hollin-accountserver: %s\n", e.what());
        return 1;
    }
}
