// The hot update's heavy paths against the command-line tools that do the same job on the same file:
// a 200 MiB pack from the loopback server (curl), its MD5 (md5sum), and unpacking 300 entries of
// 50 MiB with the per-frame pacing off (unzip). Also the resident memory a download adds.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "BenchRatios.h"
#include "UpdateServer.h"
#include "engine/archive/Zip.h"
#include "engine/core/Debug.h"
#include "engine/core/Player.h"
#include "engine/crypto/Md5.h"
#include "hotupdate/Downloader.h"
#include "hotupdate/PackInstaller.h"
#include "hotupdate/UpdatePaths.h"
#include "support/TempDir.h"

namespace fs = std::filesystem;

namespace {

// Measures downloading, hashing and unpacking in this process, and runs a command-line tool on the
// same input for each. All benchmarks share one World, built on first use, which writes the pack,
// serves it and builds the archive. Folders are reset while the clock is paused, so each timed
// pass starts from the same state. Wall time is used because part of the work happens in child
// processes, whose CPU time would not show. A missing tool skips its benchmark, and its ratio line
// is then left out.
constexpr std::size_t kPackBytes = 200u << 20;
constexpr int kEntries = 300;
constexpr std::size_t kArchiveBytes = 50u << 20;

// Repeatable noise from a xorshift generator: the same seed gives the same bytes. The + 1 makes
// seed 0 start at x = 1, since a zero state would stay zero for ever.
void Fill(std::string& s, std::uint64_t seed) {
    std::uint64_t x = seed * 0x9e3779b97f4a7c15ull + 1;
    // Fills whole 8-byte words only. An entry of 174,762 bytes keeps its last two as they were.
    for (std::size_t i = 0; i + 8 <= s.size(); i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        std::memcpy(&s[i], &x, 8);
    }
}

// The name goes into a shell command unquoted, so pass plain tool names only.
bool Have(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

long RssKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The line reads like "VmRSS:   12345 kB": the number starts after the six characters of
        // the label, and strtol skips the blanks and stops at the unit. Without such a line the
        // result is 0.
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return 0;
}

// One world for every benchmark: a player over temporary folders, the files, the server.
struct World {
    // Declared first and so destroyed last: the server and the player are gone before their folder
    // is.
    Testing::TempDir dir;
    std::unique_ptr<Engine::Player> player;
    std::unique_ptr<Hollin::UpdateServer> server;
    PackInfo pack;
    std::string packPath;  // the served file
    std::string archivePath;

    World() {
        Engine::Debug::SetConsoleOutput(false);
        fs::create_directories(dir / "www");
        Engine::PlayerOptions options;
        options.packagePath = (dir / "package").string();
        options.dataPath = (dir / "data").string();
        fs::create_directories(options.packagePath);
        player = std::make_unique<Engine::Player>(options);

        packPath = (dir / "www/pack.bin").string();
        {
            // The pack is 25 chunks of 8 MiB, each seeded with its own offset so that no chunk
            // repeats another. The block closes the stream before the file is hashed and served.
            std::string chunk(8u << 20, '\0');
            std::ofstream out(packPath, std::ios::binary);
            for (std::size_t at = 0; at < kPackBytes; at += chunk.size()) {
                Fill(chunk, at);
                out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            }
        }
        server = std::make_unique<Hollin::UpdateServer>((dir / "www").string());
        server->Start();
        pack.resVersion = "1.0.0.3";
        pack.md5 = Engine::Md5::HexOfFile(packPath);
        // 209,715,200 bytes fit a signed 32-bit size, which ends at 2,147,483,647; a pack of 2 GiB
        // would not.
        pack.size = static_cast<std::int32_t>(kPackBytes);
        // Joined with no separator, so the base URL has to end in a slash.
        pack.url = server->baseUrl() + "pack.bin";

        // Half of each entry compresses, half does not, as bundles and scripts mix.
        Engine::Archive::ZipWriter writer;
        // Rounds down to 174,762 bytes, so the 300 entries hold 200 bytes less than 50 MiB.
        const std::size_t each = kArchiveBytes / kEntries;
        for (int i = 0; i < kEntries; ++i) {
            std::string bytes(each, '\0');
            Fill(bytes, static_cast<std::uint64_t>(i) + 99);
            // Overwrites the first half with letters that repeat every 61 bytes: position 25 gives
            // 'z', 26 gives 'a' again and 60 gives 'i'. The second half keeps its noise.
            for (std::size_t j = 0; j < each / 2; ++j)
                bytes[j] = static_cast<char>('a' + (j % 61) % 26);
            writer.Add("assets/group" + std::to_string(i % 10) + "/entry" + std::to_string(i) + ".bundle",
                       std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
        }
        archivePath = (dir / "archive.zip").string();
        writer.Save(archivePath);
    }
};

// Built by the first benchmark that asks, before its timed loop, so a run stopped by a bad flag
// never writes the large files.
World& world() {
    static World w;
    return w;
}

void BM_DownloaderLoopback(benchmark::State& state) {
    World& w = world();
    const std::string target = HotUpdatePaths::PackFile(w.pack.md5);
    long peakGrowth = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Removes the last pass's file so that each pass has to fetch the whole pack again.
        fs::remove(target);
        const long idle = RssKiB();
        state.ResumeTiming();
        Downloader d;
        d.Start(w.pack);
        // Ready counts as still running, because the state may not have moved on right after
        // Start. Polling every millisecond can add about that much to the time, and a memory peak
        // between two samples goes unseen.
        while (d.state() == DownloadState::Ready || d.state() == DownloadState::Ing) {
            peakGrowth = std::max(peakGrowth, RssKiB() - idle);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (d.state() != DownloadState::End) state.SkipWithError("the download failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPackBytes));
    // The largest growth of the whole process over all passes: 6144 KiB shows as 6.
    state.counters["rss_growth_MiB"] = static_cast<double>(peakGrowth) / 1024.0;
}
// The fixed iterations and real time become part of the name, as "/iterations:3/real_time". The
// pairs in main spell this out and must change with it.
BENCHMARK(BM_DownloaderLoopback)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_PeerCurlCommand(benchmark::State& state) {
    World& w = world();
    if (!Have("curl")) return state.SkipWithError("curl is not installed");
    const std::string out = (w.dir / "curl.out").string();
    // With -f an HTTP error makes curl fail; otherwise a saved error page would pass as a fast
    // download.
    const std::string command = "curl -s -f -o '" + out + "' '" + w.pack.url + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("curl failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPackBytes));
}
BENCHMARK(BM_PeerCurlCommand)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Md5File(benchmark::State& state) {
    World& w = world();
    for (auto _ : state)
        benchmark::DoNotOptimize(Engine::Md5::HexOfFile(w.packPath));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPackBytes));
}
BENCHMARK(BM_Md5File)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_PeerMd5sumCommand(benchmark::State& state) {
    World& w = world();
    if (!Have("md5sum")) return state.SkipWithError("md5sum is not installed");
    const std::string command = "md5sum '" + w.packPath + "' >/dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("md5sum failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPackBytes));
}
BENCHMARK(BM_PeerMd5sumCommand)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Open, every entry into staging, then the move into the update folder (the frames' pacing is off).
void BM_UnpackPack(benchmark::State& state) {
    World& w = world();
    PackInfo pack;
    pack.resVersion = "1.0.0.3";
    pack.md5 = std::string(32, '0');
    const std::string data = (w.dir / "unpack").string();
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(data);
        fs::create_directories(data);
        // The archive goes into the installer's data folder under the name in pack.md5. It is
        // copied anew each pass, as the folder has just been emptied.
        fs::copy_file(w.archivePath, data + "/" + pack.md5);
        state.ResumeTiming();
        PackInstaller installer(data, pack);
        installer.Open();
        // One call to ExtractNext for each step until done, after Open and before Commit. All
        // three are timed, and so is the installer's destructor, which runs at the end of the loop
        // body.
        while (!installer.done())
            installer.ExtractNext();
        installer.Commit([](const std::string&) {});
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_UnpackPack)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_PeerUnzipCommand(benchmark::State& state) {
    World& w = world();
    if (!Have("unzip")) return state.SkipWithError("unzip is not installed");
    const std::string out = (w.dir / "unzipped").string();
    // -o overwrites without asking, as a prompt would leave the benchmark waiting for input; -q
    // keeps the file list out of the results.
    const std::string command = "unzip -qo '" + w.archivePath + "' -d '" + out + "'";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0) state.SkipWithError("unzip failed");
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_PeerUnzipCommand)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

// A tool's throughput share turns into a time limit by its inverse: 1 / 0.9 is about 1.11 for
// md5sum. No repetitions are added here, so unless the command line asks for them each ratio rests
// on one run per side.
int main(int argc, char** argv) {
    // Goals are throughput ratios; the table prints time ratios (ours / peer), so a throughput goal
    // of 0.8 is a time ratio of at most 1.25.
    return Bench::RunWithRatios(
        argc, argv,
        {{"BM_DownloaderLoopback/iterations:3/real_time", "BM_PeerCurlCommand/iterations:3/real_time",
          "<= 1.25 (>= 0.8 of curl's throughput)"},
         {"BM_Md5File/iterations:3/real_time", "BM_PeerMd5sumCommand/iterations:3/real_time",
          "<= 1.11 (>= 0.9 of md5sum's)"},
         {"BM_UnpackPack/iterations:5/real_time", "BM_PeerUnzipCommand/iterations:5/real_time",
          "<= 1.25 (>= 0.8 of unzip's)"}});
}
