// hollin-updateserver --root DIR [--host ADDR] [--port N] [--tls CERT KEY]
// Serves the files under DIR (the update list and the packs) for clients of the hot update.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "UpdateServer.h"

namespace {

Hollin::UpdateServer* g_server = nullptr;

extern "C" void OnSignal(int) {
    if (g_server) g_server->Stop();
}

int Usage() {
    std::fprintf(stderr, "usage: hollin-updateserver --root DIR [--host ADDR] [--port N] [--tls CERT KEY]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string root, host = "127.0.0.1";
    int port = 0;
    std::optional<Hollin::UpdateServer::Tls> tls;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--root" && i + 1 < argc) {
            root = argv[++i];
        } else if (a == "--host" && i + 1 < argc) {
            host = argv[++i];
        } else if (a == "--port" && i + 1 < argc) {
            try {
                port = std::stoi(argv[++i]);
            } catch (const std::exception&) {
                return Usage();
            }
            if (port < 0 || port > 65535) return Usage();
        } else if (a == "--tls" && i + 2 < argc) {
            tls = Hollin::UpdateServer::Tls{argv[i + 1], argv[i + 2]};
            i += 2;
        } else {
            return Usage();
        }
    }
    if (root.empty()) return Usage();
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
