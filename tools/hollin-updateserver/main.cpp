// hollin-updateserver --root DIR [--host ADDR] [--port N] [--tls CERT KEY] [--header-delay-ms N]
//                     [--chunk-delay-ms N [--chunk-bytes N]]
// Serves the files under DIR (the update list and the packs) for clients of the hot update. The delays
// play a slow network: every answer waits N ms before its headers, and bodies go out in pieces
// (4096 bytes, or --chunk-bytes) N ms apart.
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
    std::fprintf(stderr,
                 "usage: hollin-updateserver --root DIR [--host ADDR] [--port N] [--tls CERT KEY]"
                 " [--header-delay-ms N] [--chunk-delay-ms N [--chunk-bytes N]]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string root, host;
    int port = 0, headerDelayMs = 0, chunkDelayMs = 0, chunkBytes = 4096;
    std::optional<Hollin::UpdateServer::Tls> tls;
    try {
        const Hollin::Tools::Flags flags(std::vector<std::string>(argv + 1, argv + argc),
                                         {{"--root"},
                                          {"--host"},
                                          {"--port"},
                                          {"--tls", 2},
                                          {"--header-delay-ms"},
                                          {"--chunk-delay-ms"},
                                          {"--chunk-bytes"}});
        root = flags.Get("--root");
        host = flags.GetOr("--host", "127.0.0.1");
        port = static_cast<int>(flags.IntOr("--port", 0, 65535, 0));
        headerDelayMs = static_cast<int>(flags.IntOr("--header-delay-ms", 0, 60000, 0));
        chunkDelayMs = static_cast<int>(flags.IntOr("--chunk-delay-ms", 0, 60000, 0));
        chunkBytes = static_cast<int>(flags.IntOr("--chunk-bytes", 1, 1 << 20, 4096));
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
        server.SetHeaderDelayMs(headerDelayMs);
        server.SetChunkDelayMs(chunkDelayMs);
        server.SetChunkBytes(chunkBytes);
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
