#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Bench {

// The physical floor of drawing a frame: one memcpy of `bytes` (a full RGBA frame), the peer of the
// drawing benchmarks.
inline void CopyFrame(benchmark::State& state, std::size_t bytes) {
    std::vector<unsigned char> from(bytes, 7), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

// Prints the usual table, then "ours / peer" for each pair of benchmarks named in the ratio list.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    struct Pair {
        std::string ours, peer, goal;
    };
    explicit RatioReporter(std::vector<Pair> pairs) : m_pairs(std::move(pairs)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // With --benchmark_repetitions the median stands for the benchmark; otherwise its one run.
        for (const Run& r : runs) {
            if (r.error_occurred) continue;
            const std::string name = r.run_name.str();
            const double ns = r.GetAdjustedRealTime() * Multiplier(r.time_unit);
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                m_ns[name] = ns;
                m_fromMedian.insert(name);
            } else if (r.run_type == Run::RT_Iteration && !m_fromMedian.count(name)) {
                m_ns[name] = ns;
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-52s %12s %12s %8s  %s\n", "ratio (ours / peer, time per operation)", "ours ns",
                    "peer ns", "ratio", "goal");
        for (const Pair& p : m_pairs) {
            auto a = m_ns.find(p.ours), b = m_ns.find(p.peer);
            if (a == m_ns.end() || b == m_ns.end() || b->second <= 0) continue;
            std::printf("%-52s %12.0f %12.0f %8.2f  %s\n", (p.ours + " / " + p.peer).c_str(), a->second,
                        b->second, a->second / b->second, p.goal.c_str());
        }
        std::fflush(stdout);
    }

private:
    static double Multiplier(benchmark::TimeUnit unit) {
        switch (unit) {
            case benchmark::kSecond:
                return 1e9;
            case benchmark::kMillisecond:
                return 1e6;
            case benchmark::kMicrosecond:
                return 1e3;
            case benchmark::kNanosecond:
                return 1;
        }
        return 1;
    }
    std::vector<Pair> m_pairs;
    std::map<std::string, double> m_ns;
    std::set<std::string> m_fromMedian;
};

// main() for a benchmark program that reports ratios.
inline int RunWithRatios(int argc, char** argv, std::vector<RatioReporter::Pair> pairs) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter(std::move(pairs));
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

// The same, on medians of repetitions run in shuffled order, so that a busy machine's slow spell falls
// on ours and the peer alike; repetitions given on the command line win.
inline int RunWithRatiosOfMedians(int argc, char** argv, std::vector<RatioReporter::Pair> pairs) {
    std::vector<char*> args(argv, argv + argc);
    std::string repetitions = "--benchmark_repetitions=9",
                interleave = "--benchmark_enable_random_interleaving=true",
                aggregates = "--benchmark_report_aggregates_only=true";
    if (std::none_of(args.begin(), args.end(), [](const char* a) {
            return std::string_view(a).starts_with("--benchmark_repetitions");
        })) {
        args.push_back(repetitions.data());
        args.push_back(interleave.data());
        args.push_back(aggregates.data());
    }
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    return RunWithRatios(count, args.data(), std::move(pairs));
}

}  // namespace Bench
