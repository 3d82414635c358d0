// hollin run DIR: a game's source folder played as its developer edits it. The folder is packed into a
// package in the user's cache (again only when a file in it changed since the last pack), and the
// player starts on that package with the folder's plain scripts, run again when they are saved, and its
// layouts and tables, taken into the running game when they are saved and pass the packer's checks. With
// --server the development game server runs beside it on a free port for as long as the game plays.
//
// The cache: $XDG_CACHE_HOME/hollin/run/<folder name>-<hash of its full path>/ (~/.cache when the
// variable is unset) holds package/, data/ (the game's data folder unless --data is given), stamp
// (the paths, sizes and modification times the package was built from), filelist/ (the scripts'
// LuaFileList.lua when the folder has none) and devserver.log.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/Flags.h"
#include "hollin-pack/Commands.h"
#include "hollin/Commands.h"
#include "luahost/LuaFileUtils.h"

extern char** environ;

namespace Hollin::Cli {

namespace {

namespace fs = std::filesystem;
using Hollin::Tools::UsageError;

constexpr const char* kName = "hollin run";

std::uint64_t Fnv1a(const std::string& text) {
    std::uint64_t h = 14695981039346656037ull;
    for (const unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

fs::path CacheFolder(const fs::path& game) {
    fs::path root;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/') {
        root = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        root = fs::path(home) / ".cache";
    } else {
        throw UsageError("neither XDG_CACHE_HOME nor HOME is set: there is no cache folder for the package");
    }
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(Fnv1a(game.string())));
    return root / "hollin" / "run" / (game.filename().string() + "-" + hash);
}

// One line per file the package may be built from: its path in the folder, its size and its
// modification time. Hidden files and folders (".git", an editor's swap files) are left out; so is
// nothing else, since game.json may name an atlas's images anywhere in the folder. The program's own
// file is in it too: a rebuilt hollin packs again.
std::string Stamp(const fs::path& game) {
    std::vector<std::string> lines;
    auto line = [&lines](const std::string& name, const fs::path& file) {
        std::error_code ec;
        const auto size = fs::file_size(file, ec);
        if (ec) return;
        const auto time = fs::last_write_time(file, ec);
        if (ec) return;
        std::ostringstream s;
        s << name << '\t' << size << '\t' << time.time_since_epoch().count();
        lines.push_back(s.str());
    };
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(game, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string leaf = it->path().filename().string();
        if (!leaf.empty() && leaf[0] == '.') {
            if (it->is_directory(ec)) it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file(ec)) line(it->path().lexically_relative(game).generic_string(), it->path());
    }
    if (ec) throw UsageError("cannot read the folder " + game.string() + ": " + ec.message());
    std::sort(lines.begin(), lines.end());
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) line("(hollin)", self);
    std::string text;
    for (const std::string& l : lines)
        text += l + "\n";
    return text;
}

std::optional<std::string> ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteText(const fs::path& file, const std::string& text) {
    const fs::path part = file.string() + ".part";
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) throw UsageError("cannot write " + part.string());
    }
    std::error_code ec;
    fs::rename(part, file, ec);
    if (ec) throw UsageError("cannot write " + file.string() + ": " + ec.message());
}

// The package, packed again when the folder changed since the stamp was written. Answers 0, or 2
// after the refusal (its lines are on standard error).
int EnsurePackage(const fs::path& game, const fs::path& cache) {
    const fs::path package = cache / "package", stampFile = cache / "stamp";
    const std::string stamp = Stamp(game);
    std::error_code ec;
    if (fs::is_regular_file(package / "resources" / "version.json", ec) && ReadText(stampFile) == stamp) {
        std::printf("%s: the package is up to date (%s)\n", kName, package.c_str());
        std::fflush(stdout);
        return 0;
    }
    fs::remove(stampFile, ec);
    std::printf("%s: packing %s into %s\n", kName, game.c_str(), package.c_str());
    std::fflush(stdout);
    std::vector<std::string> args = {"--src", game.string(), "--out", package.string()};
    try {
        Pack::RunGame(args);
    } catch (const std::exception& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s\n", kName, e.what());
        return 2;
    }
    std::fflush(stdout);
    WriteText(stampFile, stamp);
    return 0;
}

// The development server speaks the game's own schema when the folder has one: proto/c2s.sproto, or
// the only schema of proto/, with proto/answers.json and the dialect game.json names.
std::vector<std::string> DevServerOptions(const fs::path& game) {
    std::error_code ec;
    const fs::path proto = game / "proto";
    if (!fs::is_directory(proto, ec)) return {};
    fs::path schema = proto / "c2s.sproto";
    if (!fs::is_regular_file(schema, ec)) {
        std::vector<fs::path> found;
        for (const auto& e : fs::directory_iterator(proto, ec))
            if (e.path().extension() == ".sproto") found.push_back(e.path());
        if (found.size() != 1) return {};
        schema = found.front();
    }
    std::vector<std::string> options = {"--schema", schema.string()};
    if (fs::is_regular_file(proto / "answers.json", ec)) {
        options.push_back("--answers");
        options.push_back((proto / "answers.json").string());
    }
    // The packer has read game.json already; here only its dialect matters.
    const std::optional<std::string> manifest = ReadText(game / "game.json");
    if (manifest) {
        const nlohmann::json j = nlohmann::json::parse(*manifest, nullptr, false);
        if (j.is_object() && j.value("protoDialect", std::string()) == "extended")
            options.push_back("--extended");
    }
    return options;
}

// hollin-devserver beside this program, on a port it picks; stopped (SIGTERM, then SIGKILL after 5 s)
// when the object goes.
class DevServer {
public:
    DevServer(const fs::path& log, const std::vector<std::string>& options) {
        std::error_code ec;
        const fs::path self = fs::read_symlink("/proc/self/exe", ec);
        if (ec) throw Engine::StartupError("cannot find this program's folder: " + ec.message());
        const std::string program = (self.parent_path() / "hollin-devserver").string();
        if (access(program.c_str(), X_OK) != 0)
            throw Engine::StartupError("no development game server at " + program);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::vector<std::string> args = {program, "--port", "0"};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int err = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (err != 0) {
            m_pid = -1;
            throw Engine::StartupError("cannot start " + program + ": " + std::strerror(err));
        }
        // Its first line is the port it listens on.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            const std::string text = ReadText(log).value_or("");
            const auto eol = text.find('\n');
            if (eol != std::string::npos) {
                const std::string first = text.substr(0, eol);
                try {
                    m_port = static_cast<int>(Hollin::Tools::ParseInt("port", first, 1, 65535));
                    return;
                } catch (const UsageError&) {
                    throw Engine::StartupError("hollin-devserver did not start: " + first + " (see " +
                                               log.string() + ")");
                }
            }
            int status = 0;
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_pid = -1;
                throw Engine::StartupError("hollin-devserver ended at its start (see " + log.string() + ")");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        throw Engine::StartupError("hollin-devserver named no port within 10 s (see " + log.string() + ")");
    }
    ~DevServer() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGTERM);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        int status = 0;
        while (waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() >= until) {
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;
    int port() const { return m_port; }

private:
    pid_t m_pid = -1;
    int m_port = 0;
};

void RunUsage(std::FILE* to) {
    std::fprintf(to,
                 "usage: hollin run DIR [--server] [player flags]\n"
                 "  packs the game folder DIR (again only when a file in it changed) and plays it with\n"
                 "  its plain scripts, run again when saved (--scripts DIR/scripts --watch), and its\n"
                 "  layouts and tables, checked and used from the next read on when saved (--assets-from\n"
                 "  DIR); the other flags go to the player (hollin --help), --data defaulting to the\n"
                 "  cache's data folder\n"
                 "  --server   start hollin-devserver on a free port for the run and hand the game its\n"
                 "             address (--setting SocketAddress=127.0.0.1 --setting SocketPort=N); with the\n"
                 "             folder's proto/c2s.sproto (or its only schema) and proto/answers.json the\n"
                 "             server reads and answers the game's own requests\n");
}

}  // namespace

int RunRun(std::vector<std::string>& args) {
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        RunUsage(args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    std::vector<std::string> player;
    bool server = false, data = false;
    const std::string dir = args[0];
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--server") {
            server = true;
            continue;
        }
        if (a == "--package" || a == "--scripts" || a == "--watch" || a == "--assets-from") {
            std::fprintf(stderr,
                         "%s: %s is set by hollin run (the cached package, DIR/scripts, --watch, "
                         "--assets-from DIR)\n",
                         kName, a.c_str());
            RunUsage(stderr);
            return 2;
        }
        if (a == "--data") data = true;
        player.push_back(a);
    }
    if (dir.empty() || dir[0] == '-') {
        std::fprintf(stderr, "%s: the game folder comes first, not \"%s\"\n", kName, dir.c_str());
        RunUsage(stderr);
        return 2;
    }
    std::error_code ec;
    const fs::path game = fs::weakly_canonical(fs::absolute(dir, ec), ec);
    if (ec || !fs::is_directory(game, ec)) {
        std::fprintf(stderr, "%s: no such folder: %s\n", kName, dir.c_str());
        return 2;
    }
    fs::path cache;
    try {
        cache = CacheFolder(game);
        fs::create_directories(cache, ec);
        if (ec) throw UsageError("cannot create the cache folder " + cache.string() + ": " + ec.message());
        if (const int packed = EnsurePackage(game, cache); packed != 0) return packed;
    } catch (const UsageError& e) {
        std::fprintf(stderr, "%s: %s\n", kName, e.what());
        return 2;
    }

    // The package's script bundle holds the list of scripts to load at start; a folder without its own
    // LuaFileList.lua gets the one the packer writes, from a folder searched after the game's scripts.
    const fs::path scripts = game / "scripts";
    if (!fs::exists(scripts / Pack::kFileListName, ec)) {
        try {
            const fs::path lists = cache / "filelist";
            fs::create_directories(lists, ec);
            WriteText(lists / Pack::kFileListName, Pack::FileListText(scripts.string()));
            LuaFileUtils::Instance().searchPaths.push_back((lists / "?.lua").string());
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", kName, e.what());
            return 2;
        }
    }
    std::vector<std::string> run = {
        "--package",  (cache / "package").string(), "--scripts", scripts.string(), "--watch", "--assets-from",
        game.string()};
    if (!data) {
        run.push_back("--data");
        run.push_back((cache / "data").string());
    }
    run.insert(run.end(), player.begin(), player.end());
    std::optional<DevServer> devServer;
    if (server) {
        try {
            devServer.emplace(cache / "devserver.log", DevServerOptions(game));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", kName, e.what());
            return 1;
        }
        std::printf("%s: hollin-devserver on 127.0.0.1:%d (its log: %s)\n", kName, devServer->port(),
                    (cache / "devserver.log").c_str());
        std::fflush(stdout);
        run.push_back("--setting");
        run.push_back("SocketAddress=127.0.0.1");
        run.push_back("--setting");
        run.push_back("SocketPort=" + std::to_string(devServer->port()));
    }
    return RunPlayer(run);
}

}  // namespace Hollin::Cli
