// The frame driver's own cost: one frame over many idle behaviours, and many waiting routines
// resumed in one frame, each against the plain C++ it replaces.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <coroutine>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "BenchRatios.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "support/TempDir.h"

namespace {

// Times one Player::Step over ten thousand behaviours or coroutines, and the same number of plain
// calls or bare resumes beside it. Each benchmark builds its objects before the timed loop, so
// only the per-frame work is measured. The ratios compare time per iteration, so both sides of a
// pair must loop over this same count. main names the pairs and has them run as interleaved
// repetitions, compared by median.
constexpr int kCount = 10000;

struct Idle : Engine::Behaviour {
    void Update() override {}
};

// The player's folders lie inside dir, so callers declare dir first: locals go in reverse order,
// and the folder then outlives the player.
std::unique_ptr<Engine::Player> MakePlayer(const Testing::TempDir& dir) {
    Engine::PlayerOptions options;
    options.packagePath = dir.str();
    options.dataPath = (dir / "data").string();
    return std::make_unique<Engine::Player>(options);
}

void BM_StepIdleBehaviours(benchmark::State& state) {
    Testing::TempDir dir;
    auto player = MakePlayer(dir);
    for (int i = 0; i < kCount; ++i)
        Engine::GameObject::Create("idle")->AddComponent<Idle>();
    // Untimed, so that one-time work in the first frame doesn't count as the cost of an idle one.
    player->Step(1.0f / 30);  // their Start
    for (auto _ : state)
        player->Step(1.0f / 30);
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_StepIdleBehaviours);

struct Base {
    virtual ~Base() = default;
    virtual void Update() = 0;
};
// Kept out of line: an empty body the compiler may inline would measure no call at all.
struct Empty : Base {
    // The clobber gives the body an effect the compiler must keep; noinline alone would still let
    // it drop calls that do nothing.
    [[gnu::noinline]] void Update() override { benchmark::ClobberMemory(); }
};

void BM_PeerVirtualCalls(benchmark::State& state) {
    std::vector<std::unique_ptr<Base>> objects;
    // Each object is its own allocation, so the loop follows a pointer per call, not a packed
    // array.
    for (int i = 0; i < kCount; ++i)
        objects.push_back(std::make_unique<Empty>());
    for (auto _ : state) {
        for (auto& o : objects)
            o->Update();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_PeerVirtualCalls);

Engine::Routine Ticker(long* counter) {
    for (;;) {
        ++*counter;
        // A wait of zero seconds has run out by the next step, so each routine is due once per
        // frame.
        co_await Engine::WaitForSeconds(0.0f);
    }
}

void BM_StepWaitingRoutines(benchmark::State& state) {
    Testing::TempDir dir;
    auto player = MakePlayer(dir);
    auto* host = Engine::GameObject::Create("host")->AddComponent<Engine::Behaviour>();
    long counter = 0;
    for (int i = 0; i < kCount; ++i)
        host->StartCoroutine(Ticker(&counter));
    for (auto _ : state)
        player->Step(1.0f / 30);
    // Three iterations need a count of at least 30,000. The test is a lower bound because starting
    // a routine may already run its first pass.
    if (counter < static_cast<long>(state.iterations()) * kCount)
        state.SkipWithError("routines did not all run");
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_StepWaitingRoutines);

// A scheduler of callbacks at its best: one contiguous vector of std::function, each a small lambda
// held without allocation, called in a plain loop.
void BM_PeerFunctionCalls(benchmark::State& state) {
    long counter = 0;
    std::vector<std::function<void()>> calls;
    for (int i = 0; i < kCount; ++i)
        calls.emplace_back([&counter] { ++counter; });
    for (auto _ : state) {
        for (auto& f : calls)
            f();
        // Forces the counter to be written out each round, so the increments can't be merged
        // across iterations.
        benchmark::DoNotOptimize(counter);
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_PeerFunctionCalls);

// The floor under any routine scheduler: resuming the same number of bare coroutines in a loop.
struct Bare {
    struct promise_type {
        Bare get_return_object() { return {std::coroutine_handle<promise_type>::from_promise(*this)}; }
        // Creating the coroutine runs none of its body; the first resume does the first increment,
        // and each later one adds exactly one more.
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() {}
    };
    // A plain handle that frees nothing when Bare goes away, so whoever takes it must destroy the
    // coroutine.
    std::coroutine_handle<promise_type> handle;
};

Bare BareTicker(long* counter) {
    for (;;) {
        ++*counter;
        co_await std::suspend_always{};
    }
}

void BM_PeerBareCoroutines(benchmark::State& state) {
    long counter = 0;
    std::vector<std::coroutine_handle<Bare::promise_type>> handles;
    for (int i = 0; i < kCount; ++i)
        handles.push_back(BareTicker(&counter).handle);
    for (auto _ : state) {
        for (auto h : handles)
            h.resume();
        benchmark::DoNotOptimize(counter);
    }
    // The tickers loop for ever and never free their own frames, so each is destroyed here, after
    // the timing.
    for (auto h : handles)
        h.destroy();
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_PeerBareCoroutines);

}  // namespace

int main(int argc, char** argv) {
    Engine::Debug::SetConsoleOutput(false);
    // The last two pairs share a peer, so their ratios can be divided: 3.0 for routines over a
    // floor of 1.5 means the scheduler takes twice as long as bare resumes.
    return Bench::RunWithRatiosOfMedians(
        argc, argv,
        {{"BM_StepIdleBehaviours", "BM_PeerVirtualCalls", "aim <= 2"},
         {"BM_StepWaitingRoutines", "BM_PeerFunctionCalls", "aim <= 2"},
         {"BM_PeerBareCoroutines", "BM_PeerFunctionCalls", "floor for routines"}});
}
