// The start of the demo package up to Main.Start, against the same player starting the same game from
// plain script files (--scripts): what reading the bundles costs (the configuration, the encrypted
// scripts, the assets). Each run is a whole process, the way a player starts it; both sides pay the
// same process start and exit. Also reports the resident memory of the demo after its first screen.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "BenchRatios.h"

// Packs the demo game once into a temporary directory, then times whole player processes started
// from that package, with and without the plain script directory. Run starts each process and
// waits for it; it serves the packing steps, the timed starts and the final memory run alike. The
// shared Demo object is created by the first call in main, which puts the packing before any
// timing, and it removes its directory at exit. The memory report is a separate, longer player run
// after the benchmarks.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Starts args[0] and blocks until it ends. The result is its exit code, or -1 if it could not be
// started or was ended by a signal. Standard output goes to out and errors are discarded. There is
// no PATH search, so args must begin with a path to the program.
int Run(const std::vector<std::string>& args, const std::string& out = "/dev/null") {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    // The pointers refer to the strings in args, which outlive the call. The cast is needed
    // because posix_spawn takes non-const char pointers.
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    // The argument array must end with a null pointer.
    argv.push_back(nullptr);
    pid_t pid = 0;
    // If the spawn fails, this value stays; its low bits do not read as a normal exit, so the
    // function returns -1.
    int status = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) waitpid(pid, &status, 0);
    posix_spawn_file_actions_destroy(&actions);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Demo {
    // The process id in the name keeps benchmarks that run at the same time in separate
    // directories. It must be declared before package, which is computed from it.
    fs::path dir = fs::temp_directory_path() / ("hollin-startup-bench-" + std::to_string(getpid()));
    fs::path package = dir / "package";
    bool ok = true;

    // Packed as ./dev demo packs it: the icons drawn and the sounds computed into a copy of the game
    // folder, then one hollin-pack game call.
    Demo() {
        const fs::path src = dir / "game-src";
        fs::create_directories(dir);
        fs::copy(HOLLIN_DEMO, src, fs::copy_options::recursive);
        ok = Run({HOLLIN_ARTGEN, (src / "art/icons").string()}) == 0 &&
             Run({HOLLIN_TONEGEN, (src / "bundles/audio/Audio").string()}) == 0 &&
             Run({HOLLIN_PACK, "game", "--src", src.string(), "--out", package.string()}) == 0;
        if (!ok) std::fprintf(stderr, "startup_bench: the demo did not pack\n");
    }
    ~Demo() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // One frame: the start runs inside it up to Main.Start.
    std::vector<std::string> Args(bool plain) const {
        // All runs share one data directory inside dir, so what one start leaves there is present
        // for the next.
        std::vector<std::string> args = {
            HOLLIN_PLAYER, "--package", package.string(),  "--data",    (dir / "data").string(), "--frames",
            "1",           "--setting", "HotUpdate=false", "--setting", "DevTestScene=false"};
        // The two variants differ only in this option, so the difference in their times is the
        // price of the packaged scripts.
        if (plain) args.insert(args.end(), {"--scripts", (fs::path(HOLLIN_DEMO) / "scripts").string()});
        return args;
    }
};

Demo& TheDemo() {
    static Demo demo;
    return demo;
}

void StartPackaged(benchmark::State& state) {
    // The command line is built once; each pass is then one process start and the wait for its
    // end.
    const auto args = TheDemo().Args(false);
    for (auto _ : state)
        if (Run(args) != 0) state.SkipWithError("the player failed");
}
// The work happens in a child process, so the CPU time of this process would say little.
// UseRealTime also appends /real_time to the name, which the ratio in main refers to.
BENCHMARK(StartPackaged)->Unit(benchmark::kMillisecond)->UseRealTime();

void StartPlainScripts(benchmark::State& state) {
    const auto args = TheDemo().Args(true);
    for (auto _ : state)
        if (Run(args) != 0) state.SkipWithError("the player failed");
}
BENCHMARK(StartPlainScripts)->Unit(benchmark::kMillisecond)->UseRealTime();

// The resident memory after the first screen has been drawn for a second, from the statistics lines.
void ReportMemory() {
    const Demo& demo = TheDemo();
    const std::string stats = (demo.dir / "stats.jsonl").string();
    std::vector<std::string> args = {HOLLIN_PLAYER,
                                     "--package",
                                     demo.package.string(),
                                     "--data",
                                     (demo.dir / "data").string(),
                                     "--frames",
                                     "60",
                                     "--setting",
                                     "HotUpdate=false",
                                     "--setting",
                                     "DevTestScene=false",
                                     "--stats-json",
                                     stats};
    if (Run(args) != 0) {
        std::printf("resident memory: the player failed\n");
        return;
    }
    std::ifstream in(stats);
    std::string line, last;
    // Keeps the last line that is not empty, which is the newest sample when the player ends.
    while (std::getline(in, line))
        if (!line.empty()) last = line;
    if (last.empty()) return;
    const auto j = nlohmann::json::parse(last);
    // A missing key counts as 0. The value is in KB, so 51200 prints as 50.0 MB.
    std::printf(
        "resident memory of the demo after its first screen: %.1f MB (of which the Lua heap %.0f KB)\n",
        j.value("rss_kb", 0.0) / 1024.0, j.value("lua_kb", 0.0));
}

}  // namespace

int main(int argc, char** argv) {
    // The first use of TheDemo, so all the packing happens here.
    if (!TheDemo().ok) {
        std::fprintf(stderr, "startup_bench: packing the demo failed\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    // The first time is divided by the second, so the packaged start should take at most three
    // times as long as the plain one.
    Bench::RatioReporter reporter({{"StartPackaged/real_time", "StartPlainScripts/real_time", "<= 3"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    ReportMemory();
    benchmark::Shutdown();
    return 0;
}
