// Delta packs on a synthetic resource set of 50 MB: five 8 MB bundles and twenty of 0.5 MB, random
// bytes as compressed bundles are. The next version edits three of the large bundles in place (100
// stretches of 8 KiB each, 2.4 MB in all), adds one small bundle and removes one.
//   - Applying the three patches against plain zstd decompression of the same three files compressed
//     without the old ones (the fastest way to get those bytes out of a download), and in MB/s of output.
//   - The delta's size against the full pack of that version (every changed or new file whole, as
//     `hollin-pack pack` writes it), printed after the run.
//   - The peak resident memory of a process that applies one 8 MB file's patch, against the same
//     process reading its inputs and stopping there.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <zstd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "BenchRatios.h"

extern char** environ;
#include "engine/archive/Zip.h"
#include "hotupdate/DeltaPack.h"
#include "hotupdate/DeltaPatch.h"
#include "hotupdate/Publishing.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

Bytes Random(std::size_t n, std::mt19937& rng) {
    Bytes b(n);
    for (std::size_t i = 0; i + 4 <= n; i += 4) {
        const std::uint32_t v = rng();
        b[i] = static_cast<std::uint8_t>(v);
        b[i + 1] = static_cast<std::uint8_t>(v >> 8);
        b[i + 2] = static_cast<std::uint8_t>(v >> 16);
        b[i + 3] = static_cast<std::uint8_t>(v >> 24);
    }
    return b;
}

void WriteFile(const fs::path& p, const Bytes& b) {
    fs::create_directories(p.parent_path());
    std::FILE* f = std::fopen(p.c_str(), "wb");
    if (!f) return;
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
}

struct Set {
    fs::path dir = fs::temp_directory_path() / ("hollin-delta-bench-" + std::to_string(::getpid()));
    std::vector<Bytes> oldBig, newBig, patches, plain;
    std::uint64_t deltaBytes = 0, fullBytes = 0, changedBytes = 0;

    Set() {
        std::mt19937 rng(2027);
        for (int i = 0; i < 5; ++i) {
            Bytes old = Random(8u << 20, rng);
            WriteFile(dir / "old" / ("big" + std::to_string(i) + ".bundle"), old);
            Bytes now = old;
            if (i < 3) {
                for (int k = 0; k < 100; ++k) {
                    const std::size_t at = (rng() % (now.size() / 8192)) * 8192;
                    const Bytes fresh = Random(8192, rng);
                    std::copy(fresh.begin(), fresh.end(), now.begin() + static_cast<std::ptrdiff_t>(at));
                }
                oldBig.push_back(old);
                newBig.push_back(now);
            }
            WriteFile(dir / "new" / ("big" + std::to_string(i) + ".bundle"), now);
        }
        for (int i = 0; i < 20; ++i) {
            const Bytes small = Random(512u << 10, rng);
            WriteFile(dir / "old" / ("small" + std::to_string(i) + ".bundle"), small);
            if (i != 7) WriteFile(dir / "new" / ("small" + std::to_string(i) + ".bundle"), small);
        }
        WriteFile(dir / "new" / "added.bundle", Random(512u << 10, rng));
        for (std::size_t i = 0; i < oldBig.size(); ++i) {
            patches.push_back(Hollin::MakeDeltaPatch(oldBig[i], newBig[i]));
            Bytes c(ZSTD_compressBound(newBig[i].size()));
            c.resize(ZSTD_compress(c.data(), c.size(), newBig[i].data(), newBig[i].size(), 3));
            plain.push_back(std::move(c));
        }
        // The delta and the full pack of the new version, as the tools write them.
        const DeltaPack::BuildSummary s =
            DeltaPack::Build((dir / "old").string(), (dir / "new").string(), (dir / "delta.zip").string());
        changedBytes = s.newBytes;
        deltaBytes = fs::file_size(dir / "delta.zip");
        for (const char* name : {"big0.bundle", "big1.bundle", "big2.bundle", "added.bundle"})
            fs::create_directories(dir / "full"), fs::copy_file(dir / "new" / name, dir / "full" / name);
        Publishing::BuildPack((dir / "full").string(), (dir / "full.zip").string());
        fullBytes = fs::file_size(dir / "full.zip");
    }
    ~Set() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Set& TheSet() {
    static Set set;
    return set;
}

void BM_ApplyDeltaPatches(benchmark::State& state) {
    Set& s = TheSet();
    std::int64_t bytes = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < s.patches.size(); ++i) {
            Bytes out = Hollin::ApplyDeltaPatch(s.oldBig[i], s.patches[i], s.newBig[i].size());
            bytes += static_cast<std::int64_t>(out.size());
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ApplyDeltaPatches)->Unit(benchmark::kMillisecond);

void BM_PeerZstdDecompress(benchmark::State& state) {
    Set& s = TheSet();
    std::int64_t bytes = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < s.plain.size(); ++i) {
            Bytes out(s.newBig[i].size());
            const std::size_t n =
                ZSTD_decompress(out.data(), out.size(), s.plain[i].data(), s.plain[i].size());
            bytes += static_cast<std::int64_t>(n);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_PeerZstdDecompress)->Unit(benchmark::kMillisecond);

Bytes ReadAll(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// This program run again as `--apply-one none|read|apply OLD PATCH SIZE`: with "read" reads the old file
// and the patch, with "apply" also makes the new file; it prints its peak resident memory.
// The process's peak resident memory in kB (VmHWM: of this image, not of the one it was started from).
long HighWaterKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

int ApplyOne(char** argv) {
    if (std::strcmp(argv[2], "none") == 0) {
        std::printf("%ld\n", HighWaterKb());
        return 0;
    }
    const Bytes old = ReadAll(argv[3]);
    const Bytes patch = ReadAll(argv[4]);
    bool ok = !old.empty() && !patch.empty();
    if (ok && std::strcmp(argv[2], "apply") == 0) {
        const Bytes out = Hollin::ApplyDeltaPatch(old, patch, std::stoull(argv[5]));
        ok = out.size() == std::stoull(argv[5]);
    }
    std::printf("%ld\n", HighWaterKb());
    return ok ? 0 : 1;
}

// The peak resident memory (kB) this program reports when run with the arguments, or -1.
long PeakKb(const std::vector<std::string>& args, const fs::path& report) {
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int err = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    std::ifstream in(report);
    long kb = -1;
    in >> kb;
    return kb;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::strcmp(argv[1], "--apply-one") == 0) return ApplyOne(argv);
    const int status = Bench::RunWithRatiosOfMedians(
        argc, argv,
        {{"BM_ApplyDeltaPatches", "BM_PeerZstdDecompress", "reported (the patch reads the old file too)"}});
    const Set& s = TheSet();
    std::printf(
        "delta pack: %llu bytes for %llu bytes of changed files; the full pack is %llu bytes: %.1f%% "
        "(aim <= 10%%)\n",
        static_cast<unsigned long long>(s.deltaBytes), static_cast<unsigned long long>(s.changedBytes),
        static_cast<unsigned long long>(s.fullBytes),
        100.0 * static_cast<double>(s.deltaBytes) / static_cast<double>(s.fullBytes));
    const fs::path patch = s.dir / "patch0.zst";
    WriteFile(patch, s.patches[0]);
    const std::string old = (s.dir / "old/big0.bundle").string(), size = std::to_string(s.newBig[0].size());
    const fs::path report = s.dir / "peak.txt";
    const long bare = PeakKb({"delta_bench", "--apply-one", "none", old, patch.string(), size}, report);
    const long reading = PeakKb({"delta_bench", "--apply-one", "read", old, patch.string(), size}, report);
    const long applying = PeakKb({"delta_bench", "--apply-one", "apply", old, patch.string(), size}, report);
    if (bare > 0 && reading > 0 && applying > 0) {
        const double file = static_cast<double>(s.newBig[0].size());
        std::printf(
            "peak memory applying an 8 MiB file's patch: %.1f MB above the program alone (%.1f MB of "
            "it the old file and the patch read in), %.2f times the file (aim <= 2)\n",
            (applying - bare) / 1024.0, (reading - bare) / 1024.0, (applying - bare) * 1024.0 / file);
    } else {
        std::printf("peak memory: the measuring run failed\n");
    }
    return status;
}
