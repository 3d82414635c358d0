// hollin-updateserver --root DIR [--host ADDR] [--port N] [--tls CERT KEY]
// Serves the files under DIR (the update list and the packs) for clients of the hot update.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "UpdateServer.h"
#include "common/Flags.h"

namespace {

Hollin::UpdateServer* g_server = nullptr;

extern "C" void OnSignal(int) {
    if (g_server) g_server->Stop();
}

int Usage(const char* problem) {
    std::fprintf(stderr, "hollin-updateserver: %s\n", problem);
    std::fprintf(stderr, "usage: hollin-updateserver --root DIR [--host ADDR] [--port N] [--tls CERT KEY]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string root, host;
    int port = 0;
    std::optional<Hollin::UpdateServer::Tls> tls;
    try {
        const Hollin::Tools::Flags flags(std::vector<std::string>(argv + 1, argv + argc),
                                         {{"--root"}, {"--host"}, {"--port"}, {"--tls", 2}});
        root = flags.Get("--root");
        host = flags.GetOr("--host", "127.0.0.1");
        port = static_cast<int>(flags.IntOr("--port", 0, 65535, 0));
        if (flags.Has("--tls"))
            tls = Hollin::UpdateServer::Tls{flags.Values("--tls")[0], flags.Values("--tls")[1]};
    } catch (const Hollin::Tools::UsageError& e) {
        return Usage(e.what());
    }
    std::error_code ec;
    if (!std::filesystem::is_directory(root, ec)) {
        std::fprintf(stderr, "hollin-updateserver: %s is not a folder\n", root.c_str());
        return 1;
    }
    try {
        Hollin::UpdateServer server(root, tls);
        g_server = &server;
        std::signal(SIGINT, OnSignal);
        std::signal(SIGTERM, OnSignal);
        return server.Listen(host, port, [&](int bound) {
            std::printf("%d\n", bound);
            std::printf("serving %s at %s://%s:%d/\n", root.c_str(), tls ? "https" : "http", host.c_str(),
                        bound);
            std::fflush(stdout);
        });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hollin-updateserver: %s\n", e.what());
        return 1;
    }
}
