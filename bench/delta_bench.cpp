// Delta packs on a synthetic resource set of 50 MB: five 8 MB bundles and twenty of 0.5 MB, random
// bytes as compressed bundles are. The next version edits three of the large bundles in place (100
// stretches of 8 KiB each, 2.4 MB in all), adds one small bundle and removes one.
//   - Applying the three patches against plain zstd decompression of the same three files compressed
//     without the old ones (the fastest way to get those bytes out of a download), and in MB/s of output.
//   - The delta's size against the full pack of that version (every changed or new file whole, as
//     `hollin-pack pack` writes it), printed after the run.
#include <benchmark/benchmark.h>
#include <zstd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "BenchRatios.h"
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

}  // namespace

int main(int argc, char** argv) {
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
    return status;
}
