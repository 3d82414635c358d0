// The event dispatcher's own cost: one dispatch to ten native handlers, against a plain loop calling
// the same ten functions with the same arguments.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <any>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "BenchRatios.h"
#include "engine/core/Debug.h"
#include "runtime/EventDispatcher.h"
#include "runtime/EventNameDef.h"

namespace {

constexpr int kHandlers = 10;

// Kept out of line: a body the compiler could inline would measure no call at all.
[[gnu::noinline]] void Handle(const MyEventHandler::Args& args, long* sum) {
    *sum += static_cast<long>(args.size());
    benchmark::ClobberMemory();
}

const MyEventHandler::Args& Arguments() {
    static const MyEventHandler::Args args{std::any(1), std::any(std::string("en"))};
    return args;
}

void BM_DispatchEventTenHandlers(benchmark::State& state) {
    EventDispatcher dispatcher;
    long sum = 0;
    // A few other names, as a running game has.
    for (const char* other : {"PLAYER_LEVEL_UP", "BAG_CHANGED", "MAIL_ARRIVED", "TASK_DONE"})
        dispatcher.Regist(other, [&sum](const MyEventHandler::Args& a) { Handle(a, &sum); });
    for (int i = 0; i < kHandlers; ++i)
        dispatcher.Regist(EventNameDef::LANGUAGE_TYPE_CHANGED,
                          [&sum](const MyEventHandler::Args& a) { Handle(a, &sum); });
    const std::string evt = EventNameDef::LANGUAGE_TYPE_CHANGED;
    for (auto _ : state)
        dispatcher.DispatchEvent(evt, Arguments());
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kHandlers);
}
BENCHMARK(BM_DispatchEventTenHandlers);

void BM_PeerTenFunctions(benchmark::State& state) {
    long sum = 0;
    std::vector<std::function<void(const MyEventHandler::Args&)>> handlers;
    for (int i = 0; i < kHandlers; ++i)
        handlers.emplace_back([&sum](const MyEventHandler::Args& a) { Handle(a, &sum); });
    for (auto _ : state) {
        for (const auto& h : handlers)
            h(Arguments());
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kHandlers);
}
BENCHMARK(BM_PeerTenFunctions);

}  // namespace

int main(int argc, char** argv) {
    Engine::Debug::SetConsoleOutput(false);
    return Bench::RunWithRatiosOfMedians(
        argc, argv, {{"BM_DispatchEventTenHandlers", "BM_PeerTenFunctions", "aim <= 3"}});
}
