#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Bench {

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

}  // namespace Bench
