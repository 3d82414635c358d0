// The Lua host's own costs against the plain Lua C API doing the same work: a bound method call, loading
// encrypted scripts from a bundle, and one frame of the entry points with their listeners.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "BenchRatios.h"
#include "engine/archive/Zip.h"
#include "engine/assets/AssetBundle.h"
#include "engine/lua/LuaState.h"
#include "luahost/AESEncrypt.h"
#include "luahost/LuaFileUtils.h"
#include "support/TempDir.h"

namespace {

using Engine::Lua::LuaState;

constexpr int kCalls = 1000;

struct Accumulator {
    double total = 0;
    [[gnu::noinline]] double Add(double x) { return total += x; }
};

void Run(LuaState& s, const char* code) {
    s.DoString(code);
}

void BM_lua_BoundMethod(benchmark::State& state) {
    LuaState s;
    s.binder().Class<Accumulator>("Hollin", "Accumulator").Ctor<>().Method("Add", &Accumulator::Add);
    Run(s, R"(
        local a = Hollin.Accumulator.New()
        function Loop(n) for i = 1, n do a:Add(1) end end
    )");
    auto loop = *s.GetFunction("Loop");
    for (auto _ : state)
        loop.Invoke(kCalls);
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_lua_BoundMethod);

// The peer: a hand-written C function on a userdata with its own metatable, the usual way.
int RawAdd(lua_State* L) {
    auto* a = static_cast<Accumulator*>(luaL_checkudata(L, 1, "RawAccumulator"));
    lua_pushnumber(L, a->Add(luaL_checknumber(L, 2)));
    return 1;
}

void BM_lua_PeerRawCFunction(benchmark::State& state) {
    LuaState s;
    lua_State* L = s.L();
    new (lua_newuserdata(L, sizeof(Accumulator))) Accumulator();
    luaL_newmetatable(L, "RawAccumulator");
    lua_newtable(L);
    lua_pushcfunction(L, RawAdd);
    lua_setfield(L, -2, "Add");
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "raw");
    Run(s, "local a = raw function Loop(n) for i = 1, n do a:Add(1) end end");
    auto loop = *s.GetFunction("Loop");
    for (auto _ : state)
        loop.Invoke(kCalls);
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_lua_PeerRawCFunction);

constexpr int kScripts = 1000;

// A small module of the usual shape: a table of functions and some constants.
std::string ScriptSource(int i) {
    std::string n = std::to_string(i);
    return "local M = { id = " + n + ", name = 'module" + n +
           "' }\n"
           "local helper = {}\n"
           "function helper.clamp(v, lo, hi) if v < lo then return lo elseif v > hi then return hi end "
           "return v end\n"
           "function M.update(dt) M.t = (M.t or 0) + dt return helper.clamp(M.t, 0, 10) end\n"
           "function M.describe() return string.format('%s #%d', M.name, M.id) end\n"
           "function M.sum(list) local s = 0 for _, v in ipairs(list) do s = s + v end return s end\n"
           "M.table = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, x = 'a', y = 'b', z = { nested = true } }\n"
           "Modules = Modules or {}\nModules[" +
           n + "] = M\nreturn M\n";
}

struct ScriptBundle {
    Testing::TempDir dir;
    std::shared_ptr<Engine::AssetBundle> bundle;
    std::vector<std::string> names;
    ScriptBundle() {
        Engine::Archive::ZipWriter w;
        for (int i = 0; i < kScripts; ++i) {
            std::string name = "Game/m" + std::to_string(i) + ".lua";
            std::string src = ScriptSource(i);
            names.push_back(name);
            w.Add(std::string(LuaFileUtils::kAssetPrefix) + name + ".bytes",
                  AESEncrypt::Encrypt(std::vector<std::uint8_t>(src.begin(), src.end())), false);
        }
        std::string path = (dir / "lua.bundle").string();
        w.Save(path);
        bundle = Engine::AssetBundle::Open(path);
    }
};

// One load of the whole set through the host: a fresh state reading every script from the bundle.
void LoadEncryptedOnce(const ScriptBundle& b, LuaFileUtils& files) {
    LuaState s;
    s.SetReader([&files](const std::string& name) { return files.ReadFile(name); });
    for (const auto& name : b.names)
        s.DoFile(name);
}

// The same through the plain C API from sources already in memory. False (and the error) on a failure.
bool LoadPlainOnce(const std::vector<std::string>& sources, std::string& error) {
    LuaState s;
    lua_State* L = s.L();
    for (int i = 0; i < kScripts; ++i) {
        std::string chunk = "@Game/m" + std::to_string(i) + ".lua";
        if (luaL_loadbuffer(L, sources[i].data(), sources[i].size(), chunk.c_str()) != 0 ||
            lua_pcall(L, 0, LUA_MULTRET, 0) != 0) {
            error = lua_tostring(L, -1);
            return false;
        }
        lua_settop(L, 0);
    }
    return true;
}

std::vector<std::string> PlainSources() {
    std::vector<std::string> sources;
    for (int i = 0; i < kScripts; ++i)
        sources.push_back(ScriptSource(i));
    return sources;
}

// The loading pair is timed in the thread's CPU time (the "Time" column of these two), which other work
// on a busy machine does not add to; the wall time is far noisier there than the difference measured.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_lua_LoadEncryptedScripts(benchmark::State& state) {
    ScriptBundle b;
    LuaFileUtils& files = LuaFileUtils::Instance();
    files.m_luaBundleList = {b.bundle};
    for (auto _ : state) {
        double t0 = ThreadSeconds();
        LoadEncryptedOnce(b, files);
        state.SetIterationTime(ThreadSeconds() - t0);
    }
    state.SetItemsProcessed(state.iterations() * kScripts);
}
BENCHMARK(BM_lua_LoadEncryptedScripts)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_lua_PeerLoadPlainScripts(benchmark::State& state) {
    std::vector<std::string> sources = PlainSources();
    std::string error;
    for (auto _ : state) {
        double t0 = ThreadSeconds();
        if (!LoadPlainOnce(sources, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        state.SetIterationTime(ThreadSeconds() - t0);
    }
    state.SetItemsProcessed(state.iterations() * kScripts);
}
BENCHMARK(BM_lua_PeerLoadPlainScripts)->Unit(benchmark::kMillisecond)->UseManualTime();

// Paired rounds: each round times one encrypted load and one plain load back to back (the order
// alternating), so both see the same machine, and keeps the ratio of the two; the rounds' median and
// spread are printed. On a shared machine this is the figure to go by: the table's two medians come
// from runs seconds apart, and a change of load between them moves their ratio by more than the
// difference being measured.
void PrintPairedLoadRatio(int rounds) {
    ScriptBundle b;
    LuaFileUtils& files = LuaFileUtils::Instance();
    files.m_luaBundleList = {b.bundle};
    std::vector<std::string> sources = PlainSources();
    std::string error;
    auto timeEncrypted = [&] {
        double t0 = ThreadSeconds();
        LoadEncryptedOnce(b, files);
        return ThreadSeconds() - t0;
    };
    auto timePlain = [&] {
        double t0 = ThreadSeconds();
        if (!LoadPlainOnce(sources, error)) throw std::runtime_error(error);
        return ThreadSeconds() - t0;
    };
    timeEncrypted();  // warm both paths once
    timePlain();
    std::vector<double> ratios;
    for (int r = 0; r < rounds; ++r) {
        double ours = 0, peer = 0;
        if (r % 2 == 0) {
            ours = timeEncrypted();
            peer = timePlain();
        } else {
            peer = timePlain();
            ours = timeEncrypted();
        }
        ratios.push_back(ours / peer);
    }
    std::sort(ratios.begin(), ratios.end());
    auto at = [&](double q) {
        return ratios[static_cast<std::size_t>(q * static_cast<double>(ratios.size() - 1))];
    };
    std::printf("%-52s %8.2f  (quartiles %.2f to %.2f, range %.2f to %.2f, %d rounds)  goal <= 1.3\n",
                "paired rounds: encrypted / plain load", at(0.5), at(0.25), at(0.75), ratios.front(),
                ratios.back(), rounds);
    std::fflush(stdout);
}

constexpr int kListeners = 100;

// Each listener does a little of what game code does per frame.
const char* kListenerSetup = R"(
    fns = {}
    for i = 1, 100 do
        local state = { t = 0, v = i }
        fns[i] = function(dt) state.t = state.t + dt; if state.t > 1 then state.t = state.t - 1 end
                              state.v = (state.v * 31 + 7) % 1000 end
    end
)";

void BM_lua_FrameWithListeners(benchmark::State& state) {
    LuaState s;
    s.SetReader([](const std::string& name) -> std::optional<std::vector<std::uint8_t>> {
        if (name != LuaState::kBootstrapName) return std::nullopt;
        std::string_view src = LuaState::BootstrapSource();
        return std::vector<std::uint8_t>(src.begin(), src.end());
    });
    s.Start();
    Run(s, kListenerSetup);
    Run(s, "for i = 1, 100 do Frame.AddUpdate(fns[i]) end");
    for (auto _ : state) {
        if (s.Update(0.033f, 0.033f) != 0) state.SkipWithError("update failed");
        s.Pop(1);
        if (s.LateUpdate() != 0) state.SkipWithError("late update failed");
        s.Pop(1);
        if (s.FixedUpdate(0.02f) != 0) state.SkipWithError("fixed update failed");
        s.Pop(1);
        s.Collect();
    }
    state.SetItemsProcessed(state.iterations() * kListeners);
}
BENCHMARK(BM_lua_FrameWithListeners);

void BM_lua_PeerOneLuaLoop(benchmark::State& state) {
    LuaState s;
    Run(s, kListenerSetup);
    // The listeners' own arguments: an update listener gets the scaled and the unscaled delta.
    Run(s, "function CallAll(dt, udt) for i = 1, #fns do fns[i](dt, udt) end end");
    lua_State* L = s.L();
    for (auto _ : state) {
        lua_getglobal(L, "CallAll");
        lua_pushnumber(L, 0.033);
        lua_pushnumber(L, 0.033);
        if (lua_pcall(L, 2, 0, 0) != 0) state.SkipWithError("call failed");
    }
    state.SetItemsProcessed(state.iterations() * kListeners);
}
BENCHMARK(BM_lua_PeerOneLuaLoop);

}  // namespace

int main(int argc, char** argv) {
    // Unless the caller says otherwise, every benchmark is repeated and stands by its median (the
    // table then shows its spread too), and the repetitions of different benchmarks take turns, so a
    // slow spell of a busy machine does not fall on one side of a pair.
    std::vector<char*> args(argv, argv + argc);
    std::string defaults[] = {"--benchmark_repetitions=9", "--benchmark_enable_random_interleaving=true",
                              "--benchmark_report_aggregates_only=true"};
    for (std::string& d : defaults) {
        std::string_view flag = std::string_view(d).substr(0, d.find('='));
        bool given = false;
        for (int i = 1; i < argc; ++i)
            given = given || std::string_view(argv[i]).starts_with(flag);
        if (!given) args.push_back(d.data());
    }
    int count = static_cast<int>(args.size());
    int status = Bench::RunWithRatios(
        count, args.data(),
        {{"BM_lua_BoundMethod", "BM_lua_PeerRawCFunction", "<= 1.5"},
         {"BM_lua_LoadEncryptedScripts/manual_time", "BM_lua_PeerLoadPlainScripts/manual_time", "<= 1.3"},
         {"BM_lua_FrameWithListeners", "BM_lua_PeerOneLuaLoop", "<= 1.2"}});
    if (status == 0) PrintPairedLoadRatio(61);
    return status;
}
