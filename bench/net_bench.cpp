// 100,000 "sayhello" requests pipelined to the development server (quiet: it logs nothing per message):
// through the client facade (frames stepped as fast as possible, 1,000 requests a frame, every answer
// dispatched to a native callback), through the scripts' own path (the same frames, each request encoded
// in Lua with sproto.core and sent with Hollin.NetworkManager.SendData, every answer taken by the Lua
// hook Network.OnResponseDataFun and decoded there), against a raw Asio client written the way a careful
// user of the socket would: the same pre-encoded requests gathered into one buffer per frame of 1,000
// and written with one call (the facade's own system-call pattern: it sends a frame's requests
// together), and a reader thread of its own that only splits the answers.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <time.h>

#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <variant>

#include "BenchRatios.h"
#include "DevGameServer.h"
#include "engine/core/Debug.h"
#include "engine/core/Player.h"
#include "engine/core/Services.h"
#include "engine/io/IoService.h"
#include "engine/lua/LuaState.h"
#include "luahost/LuaBinder.h"
#include "luahost/LuaManager.h"
#include "net/ClientNet.h"
#include "net/bridge/NetworkManager.h"
#include "support/TempDir.h"

namespace {

constexpr int kMessages = 100000;
// Sending takes 100000 / 1000 = 100 frames per iteration.
constexpr int kPerFrame = 1000;

// The clock counts only the calling thread and leaves out time spent blocked, so each thread has
// to read its own.
double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// CPU time of the shared completion thread, read on that thread.
double IoThreadCpuSeconds() {
    // The posted task refers to the local promise, which stays alive because get() blocks until
    // the task has set it.
    std::promise<double> p;
    Engine::IoService::Shared().Post([&p] { p.set_value(ThreadCpuSeconds()); });
    return p.get_future().get();
}

struct Rates {
    double perSecond = 0;
    double cpuNsPerMessage = 0;
};
Rates g_ours, g_lua, g_peer;

// The scripts of a game that speaks the protocol itself: its schema loaded into sproto.core, requests
// encoded and sent as finished envelopes, its own answers taken before the native side decodes them.
const char* kGameScript = R"LUA(
local core = require "sproto.core"
local schema = core.load([[
.package {
    type 0 : integer
    session 1 : integer
}

sayhello 1 {
    request {
        what 0 : string
    }
    response {
        error_code 0 : integer
        msg 1 : string
    }
}
]])
local rpc = core.rpc(schema, "package", schema)
local _, sayhelloTag = schema:protocol("sayhello")
local NetworkManager = Hollin.NetworkManager

Game = { answered = 0, sent = {} }

function Game.SayHello(what)
    local session = NetworkManager.GetNextSession()
    local envelope = rpc:request("sayhello", { what = what }, session)
    Game.sent[session] = "sayhello"
    NetworkManager.SendData("sayhello", session, sayhelloTag, envelope)
end

-- One frame's worth of requests.
function Game.SayHellos(count, what)
    for _ = 1, count do Game.SayHello(what) end
end

Network = {}
function Network.OnInit()
    -- Flag 2: the answers to sayhello are the scripts' alone.
    NetworkManager.AddLuaProcessC2S(sayhelloTag, 2)
end
function Network.OnNetStateChanged(state, param) end
function Network.OnResponseDataFun(bytes, length, protoName)
    local _, _, session, answer = rpc:dispatch(bytes, true)
    if not Game.sent[session] then return true end
    Game.sent[session] = nil
    if answer.msg then Game.answered = Game.answered + 1 end
    return false
end
)LUA";

// A connection to a quiet development server on a fresh player; frames are stepped by the caller.
struct Client {
    Testing::TempDir dir;
    std::unique_ptr<Engine::Player> player;
    std::unique_ptr<DevGameServer> server;
    ClientNet* net = nullptr;

    // False when the connection could not be made.
    bool Start(const std::function<void()>& beforeConnect = {}) {
        Engine::Debug::SetConsoleOutput(false);
        Engine::PlayerOptions options;
        options.packagePath = dir.str();
        options.dataPath = (dir / "data").string();
        player = std::make_unique<Engine::Player>(options);
        server = std::make_unique<DevGameServer>();
        server->SetQuiet(true);
        net = ClientNet::instance();
        net->Init();
        if (beforeConnect) beforeConnect();
        net->Connect("127.0.0.1", server->port(), false);
        // The connect's time-out counts frame time: frames stepped flat out would spend it before the
        // handshake completes, so these frames are paced in real time.
        while (!net->isConnect()) {
            if (net->connection().curNetState() == NetState::ConnectFail) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            player->Step(1.0f / 30);
        }
        return true;
    }
    ~Client() {
        server.reset();
        Engine::Services::ResetForTests();
        player.reset();
    }
};

// Runs kMessages requests per iteration, kPerFrame a frame, until `answered` counts them all.
void Pipeline(benchmark::State& state, Client& client, Rates& rates,
              const std::function<void(int)>& sendFrame, const std::function<int()>& answered,
              const std::function<void()>& reset) {
    double mainCpu = 0, ioCpu = 0;
    long messages = 0;
    for (auto _ : state) {
        reset();
        const double main0 = ThreadCpuSeconds(), io0 = IoThreadCpuSeconds();
        for (int sent = 0; sent < kMessages;) {
            const int count = std::min(kPerFrame, kMessages - sent);
            sendFrame(count);
            sent += count;
            client.player->Step(0.07f);  // every frame pumps the receive queue
        }
        while (answered() < kMessages)
            client.player->Step(0.07f);
        mainCpu += ThreadCpuSeconds() - main0;
        ioCpu += IoThreadCpuSeconds() - io0;
        messages += kMessages;
    }
    if (!client.net->isConnect()) state.SkipWithError("the connection was lost");
    state.SetItemsProcessed(messages);
    const double perMessage = 1e9 / static_cast<double>(messages);
    rates.cpuNsPerMessage = (mainCpu + ioCpu) * perMessage;
    state.counters["client_cpu_ns_per_msg"] = rates.cpuNsPerMessage;
    // Of which the main thread's, and the completion thread's (receiving and reading the answers).
    state.counters["main_ns_per_msg"] = mainCpu * perMessage;
    state.counters["io_ns_per_msg"] = ioCpu * perMessage;
}

void BM_ClientNetSayHello(benchmark::State& state) {
    Client client;
    if (!client.Start()) {
        state.SkipWithError("cannot connect to the development server");
        return;
    }
    int answered = 0;
    ProtoCallback cb([&](const std::string&, const SpObjectPtr& value) {
        if (value && value->Find("msg")) ++answered;
    });
    auto request = std::make_shared<SpObject>();
    request->Insert("what", "hello from the benchmark");
    Pipeline(
        state, client, g_ours,
        [&](int count) {
            for (int i = 0; i < count; ++i)
                client.net->Send("sayhello", request, cb);
        },
        [&] { return answered; }, [&] { answered = 0; });
}
BENCHMARK(BM_ClientNetSayHello)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_LuaScriptsSayHello(benchmark::State& state) {
    Client client;
    Engine::Lua::LuaState* lua = nullptr;
    const bool connected = client.Start([&] {
        // The Lua state a game gets, with every binding, and the scripts' network hooks taken as the
        // shell's start takes them.
        Hollin::LuaManager::SetBindStep(&LuaBinder::Bind);
        lua = Hollin::LuaManager::GetInstance()->GetState();
        lua->DoString(kGameScript);
        Hollin::NetworkManager::GetInstance()->OnInit();
    });
    if (!connected) {
        state.SkipWithError("cannot connect to the development server");
        return;
    }
    const Engine::Lua::LuaFunction sayHellos =
        std::get<Engine::Lua::LuaFunction>(lua->DoString("return Game.SayHellos").at(0));
    const Engine::Lua::LuaFunction answered =
        std::get<Engine::Lua::LuaFunction>(lua->DoString("return function() return Game.answered end").at(0));
    Pipeline(
        state, client, g_lua, [&](int count) { sayHellos.Call(count, "hello from the benchmark"); },
        [&] { return static_cast<int>(std::get<double>(answered.Call().at(0))); },
        [&] { lua->DoString("Game.answered = 0"); });
}
BENCHMARK(BM_LuaScriptsSayHello)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_PeerRawAsioSayHello(benchmark::State& state) {
    DevGameServer server;
    server.SetQuiet(true);
    asio::io_context io;
    asio::ip::tcp::socket socket(io);
    socket.connect({asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(server.port())});
    socket.set_option(asio::ip::tcp::no_delay(true));
    // One buffer per frame of kPerFrame requests, each written with one call.
    std::vector<std::vector<uint8_t>> batches;
    for (int i = 0; i < kMessages; ++i) {
        if (i % kPerFrame == 0) batches.emplace_back();
        const std::vector<uint8_t> frame = DevGameServer::SayHelloFrame("hello from the benchmark", i + 1);
        batches.back().insert(batches.back().end(), frame.begin(), frame.end());
    }

    double cpu = 0;
    long messages = 0;
    for (auto _ : state) {
        std::atomic<double> readerCpu{0};
        std::thread reader([&] {
            const double c0 = ThreadCpuSeconds();
            std::vector<uint8_t> buf(64 * 1024);
            std::size_t have = 0;
            int got = 0;
            while (got < kMessages) {
                std::size_t n = socket.read_some(asio::buffer(buf.data() + have, buf.size() - have));
                have += n;
                std::size_t at = 0;
                while (have - at >= 2) {
                    std::size_t len = buf[at] * 256u + buf[at + 1];
                    if (have - at < 2 + len) break;
                    at += 2 + len;
                    ++got;
                }
                std::memmove(buf.data(), buf.data() + at, have - at);
                have -= at;
            }
            readerCpu = ThreadCpuSeconds() - c0;
        });
        const double c0 = ThreadCpuSeconds();
        for (const auto& batch : batches)
            asio::write(socket, asio::buffer(batch));
        const double writerCpu = ThreadCpuSeconds() - c0;
        reader.join();
        cpu += writerCpu + readerCpu;
        messages += kMessages;
    }
    state.SetItemsProcessed(messages);
    state.counters["client_cpu_ns_per_msg"] = cpu * 1e9 / static_cast<double>(messages);
    g_peer.cpuNsPerMessage = cpu * 1e9 / static_cast<double>(messages);
}
BENCHMARK(BM_PeerRawAsioSayHello)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Keeps the messages-per-second figures of each run for the summary.
class Summary : public Bench::RatioReporter {
public:
    using RatioReporter::RatioReporter;
    void ReportRuns(const std::vector<Run>& runs) override {
        RatioReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            auto it = r.counters.find("items_per_second");
            if (it == r.counters.end()) continue;
            if (r.benchmark_name().find("BM_ClientNet") == 0) g_ours.perSecond = it->second;
            if (r.benchmark_name().find("BM_LuaScripts") == 0) g_lua.perSecond = it->second;
            if (r.benchmark_name().find("BM_PeerRaw") == 0) g_peer.perSecond = it->second;
        }
    }
    void Finalize() override {
        RatioReporter::Finalize();
        if (g_peer.perSecond > 0) {
            std::printf(
                "\nmessages per second: ClientNet %.0f, raw Asio (one write per frame, own reader) %.0f, "
                "ratio %.2f (goal >= 0.8)\n",
                g_ours.perSecond, g_peer.perSecond, g_ours.perSecond / g_peer.perSecond);
            std::printf(
                "messages per second: the scripts' path (sproto.core, SendData, OnResponseDataFun) %.0f, "
                "ratio %.2f (goal >= 0.5)\n",
                g_lua.perSecond, g_lua.perSecond / g_peer.perSecond);
            std::printf(
                "client CPU time per message: ClientNet %.0f ns, the scripts' path %.0f ns, raw Asio %.0f "
                "ns\n",
                g_ours.cpuNsPerMessage, g_lua.cpuNsPerMessage, g_peer.cpuNsPerMessage);
        }
        std::fflush(stdout);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    Summary reporter(
        {{"BM_ClientNetSayHello/iterations:3/real_time", "BM_PeerRawAsioSayHello/iterations:3/real_time",
          "time ratio <= 1.25 (messages per second >= 0.8)"},
         {"BM_LuaScriptsSayHello/iterations:3/real_time", "BM_PeerRawAsioSayHello/iterations:3/real_time",
          "time ratio <= 2 (messages per second >= 0.5)"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
