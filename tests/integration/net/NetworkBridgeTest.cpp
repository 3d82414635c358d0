// Scripts that encode their own messages, talking to the development server through the Lua bridge.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DevGameServer.h"
#include "app/AppFacade.h"
#include "engine/core/Services.h"
#include "engine/io/TcpSocket.h"
#include "net/ClientNet.h"
#include "net/ProtocolProcessor.h"
#include "net/bridge/NetworkManager.h"
#include "support/HostFixture.h"

namespace {

using Hollin::NetworkManager;
using Testing::LogCapture;

// The scripts' side: a hand-written encoder and decoder of the wire format (records, zero-packing),
// the Network table the shell calls, and a log of everything it heard, one line per event.
const char* kNetScript = R"LUA(
Wire = {}
local function u16(n) return string.char(n % 256, math.floor(n / 256) % 256) end
local function u32(n) return u16(n % 65536) .. u16(math.floor(n / 65536)) end

-- fields: {tag, value} pairs by rising tag; small integers inline, texts in the data area.
function Wire.record(fields)
    local entries, data, prev = {}, {}, -1
    for _, f in ipairs(fields) do
        local tag, v = f[1], f[2]
        if tag - prev >= 2 then entries[#entries + 1] = u16(2 * (tag - prev) - 3) end
        if type(v) == 'number' then
            entries[#entries + 1] = u16(2 * v + 2)
        else
            entries[#entries + 1] = u16(0)
            data[#data + 1] = u32(#v) .. v
        end
        prev = tag
    end
    return u16(#entries) .. table.concat(entries) .. table.concat(data)
end

function Wire.pack(s)
    s = s .. string.rep('\0', (8 - #s % 8) % 8)
    local out = {}
    for i = 1, #s, 8 do
        local group, mask, kept = s:sub(i, i + 7), 0, {}
        for k = 1, 8 do
            local c = group:sub(k, k)
            if c ~= '\0' then
                mask = mask + 2 ^ (k - 1)
                kept[#kept + 1] = c
            end
        end
        if mask == 255 then
            out[#out + 1] = '\255\0' .. group
        else
            out[#out + 1] = string.char(mask) .. table.concat(kept)
        end
    end
    return table.concat(out)
end

-- One record from position i: its values by tag, and the position after it.
function Wire.read(s, i)
    local function r16(at) return s:byte(at) + s:byte(at + 1) * 256 end
    local n = r16(i)
    i = i + 2
    local tag, values, data = 0, {}, {}
    for _ = 1, n do
        local v = r16(i)
        i = i + 2
        if v % 2 == 1 then
            tag = tag + (v + 1) / 2
        else
            if v == 0 then data[#data + 1] = tag else values[tag] = v / 2 - 1 end
            tag = tag + 1
        end
    end
    for _, t in ipairs(data) do
        local len = r16(i) + r16(i + 2) * 65536
        values[t] = s:sub(i + 4, i + 3 + len)
        i = i + 4 + len
    end
    return values, i
end

local NM = Hollin.NetworkManager
NetLog = {}
local function note(line) NetLog[#NetLog + 1] = line end
HookAnswer = nil  -- what the hooks answer; nil: nothing

Network = {}
function Network.OnInit() note('init') end
function Network.OnNetStateChanged(state, param) note('state ' .. state .. ' ' .. tostring(param)) end
function Network.OnRequestDataFun(bytes, length)
    local header = Wire.read(bytes, 1)
    note(string.format('request type=%s session=%s length=%d/%d', tostring(header[0]), tostring(header[1]),
                       length, #bytes))
    if HookAnswer ~= nil then return HookAnswer end
end
function Network.OnResponseDataFun(bytes, length, protoName)
    local header, at = Wire.read(bytes, 1)
    local body = Wire.read(bytes, at)
    note(string.format('response %s session=%d error_code=%d msg=%s length=%d/%d', tostring(protoName),
                       header[1], body[0], body[1], length, #bytes))
    if HookAnswer ~= nil then return HookAnswer end
end

-- A "sayhello" request (tag 1) encoded here and sent as it is.
function SayHello(what)
    local session = NM.GetNextSession()
    local envelope = Wire.pack(Wire.record({{0, 1}, {1, session}}) .. Wire.record({{0, what}}))
    NM.SendData('sayhello', session, 1, envelope)
    return session
end
)LUA";

// Fixture that runs the client, its Lua scripts and an in-process server together. A test calls
// StartScripts() first, then Connect() or ConnectTo(), and drives the rest through Run() and
// Lua(). Network events reach NetLog while frames are stepped, so a test waits with StepUntil()
// before it reads what the scripts heard.
class NetworkBridge : public Testing::HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        Engine::Services::ResetForTests();
        server = std::make_unique<DevGameServer>();
        // The client is a shared instance that the fixture borrows and does not own, which is why
        // Init() is called again for each test.
        net = ClientNet::instance();
        net->Init();
    }
    void TearDown() override {
        // The host goes down first, while the server at the other end of its connection still
        // exists.
        HostTest::TearDown();
        server.reset();
    }

    // The shell's start with the scripts above; okCb notes what the scripts had heard by then.
    void StartScripts() {
        Ship({{"LuaFileList.lua", "Net.lua\n"}, {"Net.lua", kNetScript}});
        // The callback has to run inside StartUp(), because the assertion below reads logAtOk
        // without stepping a frame. The exact text "init" also shows that OnInit had run once by
        // then and that no state had been reported yet.
        Hollin::AppFacade::Instance().StartUp([this] { logAtOk = Lua("table.concat(NetLog, '|')"); });
        ASSERT_EQ(logAtOk, "init");
    }
    // Connected once the scripts have heard so, and the server has taken the connection on.
    void Connect() {
        // Taken before connecting, so an accept that completes while ConnectTo() is still stepping
        // frames counts as a new one.
        const int accepted = server->connections();
        ConnectTo(server->port());
        ASSERT_TRUE(server->WaitFor([&] { return server->connections() > accepted; }));
    }
    void ConnectTo(int port) {
        net->Connect("127.0.0.1", port, false);
        // Looks at the newest line alone, so the earlier "state 0 nil" does not end the wait. An
        // empty log reads as "nil" and keeps it going too.
        ASSERT_TRUE(StepUntil([&] { return Lua("NetLog[#NetLog]") == "state 1 nil"; }));
    }

    std::string Lua(const std::string& expr) { return Global(expr); }
    void Run(const std::string& code) { Hollin::LuaManager::GetInstance()->GetState()->DoString(code); }
    // NetLog's lines from `from` on, joined by "|".
    std::string LogFrom(int from) {
        // `from` is a count of lines to skip, while Lua indexes from 1: LogFrom(3) on a log of
        // four lines starts at index 4 and returns the last one. With nothing new the result is an
        // empty string.
        return Lua("table.concat(NetLog, '|', " + std::to_string(from + 1) + ")");
    }
    int LogSize() { return std::stoi(Lua("#NetLog")); }

    // The condition is tested before the first frame, so one that already holds costs no step. The
    // deadline is real time, and the short sleep lets socket work on other threads progress
    // between frames. A timeout returns false for the caller to assert on.
    bool StepUntil(const std::function<bool()>& cond, double seconds = 10) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!cond()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            player->Step(1.0f / 500);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // A few pump intervals of frames, for things that must not happen.
    void StepAWhile() {
        // Forty frames of 0.01 s are 0.4 s of game time, spread over at least 40 ms of real time.
        for (int i = 0; i < 40; ++i) {
            player->Step(1.0f / 100);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    std::unique_ptr<DevGameServer> server;
    ClientNet* net = nullptr;
    std::string logAtOk;
};

TEST_F(NetworkBridge, TheStartRunsNetworkOnInitBeforeTheGameAndStatesReachTheScripts) {
    StartScripts();
    Connect();
    ASSERT_TRUE(StepUntil([&] { return LogSize() >= 3; }));
    // Connecting gives two reports, 0 and then 1, and the comparison is exact so that a repeated
    // or extra state would fail.
    EXPECT_EQ(LogFrom(0), "init|state 0 nil|state 1 nil");
    net->Disconnect();
    ASSERT_TRUE(StepUntil([&] { return LogSize() >= 4; }));
    EXPECT_EQ(LogFrom(3), "state 3 nil");
}

TEST_F(NetworkBridge, ASayHelloEncodedInLuaComesBackToTheResponseHookWithItsName) {
    StartScripts();
    int native = 0;
    ProtocolProcessor::AddCallback(
        SpRpcOp::Response, "sayhello", ProtoCallback([&](const std::string&, const SpObjectPtr& v) {
            ++native;
            // A missing msg becomes an empty string and fails the comparison, where dereferencing
            // the empty optional would be undefined.
            EXPECT_EQ(SpObject::AsString(v.get(), "msg", "", false).value_or(""), "hi there");
        }));
    Connect();
    // Which side sees the answer, by the tag's registration and the hook's answer.
    struct Case {
        const char* setup;  // Lua run before the send
        bool hook;
        bool nativeToo;
    };
    // The cases run in order on one connection, and each setup builds on what the previous one
    // left. With a nil answer the registered number decides: 2 keeps the message for the hook, 1
    // lets the native callback have it too. A boolean answer overrides that: true under 2 still
    // reaches native, false under 1 stops it. Without a registration the hook is not called.
    const Case cases[] = {
        {"Hollin.NetworkManager.AddLuaProcessC2S(1, 2)", true, false},
        {"HookAnswer = true", true, true},
        {"HookAnswer = nil Hollin.NetworkManager.RemoveLuaProcessC2S(1) "
         "Hollin.NetworkManager.AddLuaProcessC2S(1, 1)",
         true, true},
        {"HookAnswer = false", true, false},
        {"HookAnswer = nil Hollin.NetworkManager.RemoveLuaProcessC2S(1)", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setup);
        Run(c.setup);
        // The counts grow across the cases, so each one is judged by its difference from these
        // snapshots.
        const int logged = LogSize();
        const int nativeBefore = native;
        const int hellos = server->sayhelloCount();
        // The session comes back as text and is pasted into the Lua expressions below as a
        // literal.
        const std::string session = Lua("SayHello('hi there')");
        // No frame has been stepped since the send, so the session must be recorded within
        // SendData() itself.
        EXPECT_EQ(Lua("Hollin.NetworkManager.GetProtoBySession(" + session + ")"), "sayhello");
        // Either side may be the one that sees the answer, so the wait accepts whichever moves
        // first.
        ASSERT_TRUE(StepUntil([&] { return LogSize() > logged || native > nativeBefore; }));
        StepAWhile();  // the other side, if it is to see the answer, sees it in the same pass
        EXPECT_EQ(server->sayhelloCount(), hellos + 1);
        if (c.hook) {
            // The header and the message, unpacked; the length counts the zero padding of the groups.
            EXPECT_EQ(LogFrom(logged),
                      "response sayhello session=" + session + " error_code=0 msg=hi there length=24/24");
        } else {
            EXPECT_EQ(LogSize(), logged);
        }
        EXPECT_EQ(native - nativeBefore, c.nativeToo ? 1 : 0);
        // Once answered, the session is forgotten, whichever side handled the message.
        EXPECT_EQ(Lua("Hollin.NetworkManager.GetProtoBySession(" + session + ")"), "nil");
        EXPECT_FALSE(net->checkIfHasCachePacks());  // the pre-encoded path caches nothing
    }
}

TEST_F(NetworkBridge, AServerPushReachesTheRequestHook) {
    StartScripts();
    int native = 0;
    ProtocolProcessor::AddCallback(SpRpcOp::Request, "heartbeat",
                                   ProtoCallback([&](const std::string&, const SpObjectPtr&) { ++native; }));
    Connect();
    struct Case {
        const char* setup;
        bool nativeToo;
    };
    // HookAnswer stays nil here, so the registered number alone decides. The second setup removes
    // the tag before adding it again with another number.
    const Case cases[] = {
        {"Hollin.NetworkManager.AddLuaProcessS2C(1, 2)", false},
        {"Hollin.NetworkManager.RemoveLuaProcessS2C(1) Hollin.NetworkManager.AddLuaProcessS2C(1, 1)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setup);
        Run(c.setup);
        const int logged = LogSize();
        const int nativeBefore = native;
        server->PushHeartbeat();
        ASSERT_TRUE(StepUntil([&] { return LogSize() > logged; }));
        StepAWhile();
        // A push carries no session, hence nil. The header takes 4 bytes, a count and one inline
        // value of 2 * 1 + 2 = 4, and unpacking yields whole groups of eight, so the hook is given
        // 8.
        EXPECT_EQ(LogFrom(logged), "request type=1 session=nil length=8/8");
        EXPECT_EQ(native - nativeBefore, c.nativeToo ? 1 : 0);
    }
}

TEST_F(NetworkBridge, AHookThatAnswersANumberCostsOnlyThatMessage) {
    StartScripts();
    Connect();
    Run("Hollin.NetworkManager.AddLuaProcessC2S(1, 2) HookAnswer = 1");
    // Capturing starts before the send so that the error cannot be logged unseen.
    LogCapture log;
    Run("SayHello('first')");
    // The hook notes its line before it answers, so a longer NetLog would not prove that the
    // answer had been judged. The wait is on the error itself.
    ASSERT_TRUE(StepUntil([&] {
        return log.Contains(
            Engine::LogType::Error,
            "SpRpcResult: Network.OnResponseDataFun answered a number where a boolean was expected");
    }));
    Run("HookAnswer = nil");
    // By now the first message's line is in the log, so growth past this size can come only from
    // the second.
    const int logged = LogSize();
    Run("SayHello('second')");
    ASSERT_TRUE(StepUntil([&] { return LogSize() > logged; }));
    EXPECT_NE(LogFrom(logged).find("msg=second"), std::string::npos);
    EXPECT_TRUE(net->isConnect());
}

// The server end of one connection that only records the bytes it receives. Its completions hold
// the shared state, so a receive that ends after the peer is gone finds it still there.
class RecordingPeer {
public:
    // Port 0 lets the system pick a free port, which port() then reports. One accept is started,
    // so the peer serves a single connection.
    RecordingPeer() : m_state(std::make_shared<State>()) {
        m_listener.Listen("127.0.0.1", 0);
        m_listener.AsyncAccept(
            [state = m_state](std::error_code ec, std::unique_ptr<Engine::TcpSocket> socket) {
                if (ec || !socket) return;
                std::lock_guard guard(state->lock);
                // The socket must be stored before Read() is called, since Read() starts its
                // receive through state->socket.
                state->socket = std::move(socket);
                Read(state);
            });
    }
    // Closes the listener, then takes the socket out under the lock and shuts it down after
    // releasing it. A receive completion takes the same non-recursive mutex, so closing under the
    // lock could deadlock. A completion that runs later finds no socket and stops.
    ~RecordingPeer() {
        m_listener.Close();
        std::unique_ptr<Engine::TcpSocket> socket;
        {
            std::lock_guard guard(m_state->lock);
            socket = std::move(m_state->socket);
        }
        if (socket) socket->ShutdownAndClose();
    }
    int port() const { return m_listener.port(); }
    // Returns a copy made under the lock, because a receive may be appending while the test
    // compares.
    std::vector<uint8_t> bytes() const {
        std::lock_guard guard(m_state->lock);
        return m_state->bytes;
    }

private:
    struct State {
        std::mutex lock;
        std::unique_ptr<Engine::TcpSocket> socket;
        // Kept in the shared state because a pending receive writes here even after the peer is
        // destroyed. Input longer than the buffer arrives over several receives.
        uint8_t buf[256];
        std::vector<uint8_t> bytes;
    };
    // With the lock held.
    static void Read(const std::shared_ptr<State>& state) {
        // The completion takes the lock the caller is holding, so it must not run inside this
        // call.
        state->socket->AsyncReceive(state->buf, sizeof state->buf,
                                    [state](std::error_code ec, std::size_t n) {
                                        std::lock_guard guard(state->lock);
                                        if (ec || !state->socket) return;
                                        state->bytes.insert(state->bytes.end(), state->buf, state->buf + n);
                                        // The next receive starts after the bytes are copied out,
                                        // so one receive at a time uses buf.
                                        Read(state);
                                    });
    }

    std::shared_ptr<State> m_state;
    Engine::TcpListener m_listener;
};

TEST_F(NetworkBridge, SendDataFramesTheScriptsBytesAsTheyAre) {
    StartScripts();
    RecordingPeer peer;
    // ConnectTo() is used directly, since Connect() would wait for DevGameServer to accept a
    // connection that goes to this peer.
    ConnectTo(peer.port());
    // Lua turns the escapes into the bytes 1, 0, 3. The zero in the middle shows that the length
    // comes from the string and not from a terminator.
    Run("Hollin.NetworkManager.SendData('raw', 40, 9, '\\1\\0\\3')");
    ASSERT_TRUE(StepUntil([&] { return peer.bytes().size() >= 5; }));
    // A frame is a two-byte length, high byte first, and then the payload. The name, session 40
    // and tag 9 do not appear in it.
    EXPECT_EQ(peer.bytes(), (std::vector<uint8_t>{0x00, 0x03, 0x01, 0x00, 0x03}));
    EXPECT_EQ(Lua("Hollin.NetworkManager.GetProtoBySession(40)"), "raw");

    // The session is recorded already: the frame still goes out, then the send is reported.
    LogCapture log;
    Run("Hollin.NetworkManager.SendData('again', 40, 9, 'xy')");
    // The second frame adds 2 + 2 bytes to the 5 already received.
    ASSERT_TRUE(StepUntil([&] { return peer.bytes().size() >= 9; }));
    EXPECT_TRUE(log.Contains(Engine::LogType::Warning, "Send error, protoName:again, exp:session 40"));
    // The refused duplicate leaves the first name in place.
    EXPECT_EQ(Lua("Hollin.NetworkManager.GetProtoBySession(40)"), "raw");

    // A buffer the script wrote goes out the same way.
    Run("local b = Hollin.ByteBuffer.New() b:WriteShort(0x0201) "
        "Hollin.NetworkManager.SendData('buffered', 41, 9, b)");
    ASSERT_TRUE(StepUntil([&] { return peer.bytes().size() >= 13; }));
    const std::vector<uint8_t> received = peer.bytes();
    // WriteShort() puts the low byte first, so 0x0201 becomes 01 02, while the frame's own length
    // stays high byte first. Offset 9 skips the two earlier frames.
    EXPECT_EQ(std::vector<uint8_t>(received.begin() + 9, received.begin() + 13),
              (std::vector<uint8_t>{0x00, 0x02, 0x01, 0x02}));
}

TEST_F(NetworkBridge, BadArgumentsFromLuaAreLuaErrors) {
    StartScripts();
    struct Case {
        const char* call;
        const char* error;
    };
    // Covers missing, nil and wrongly typed arguments, a number too large for the integer
    // parameter, and a constructor that the table does not offer.
    const Case cases[] = {
        {"NM.SendData('p', 1, 1)", "invalid arguments to method: Hollin.NetworkManager.SendData"},
        {"NM.SendData('p', 1, 1, nil)", "invalid arguments to method: Hollin.NetworkManager.SendData"},
        {"NM.SendData('p', 'one', 1, 'x')", "invalid arguments to method: Hollin.NetworkManager.SendData"},
        {"NM.AddLuaProcessS2C('tag', 1)",
         "invalid arguments to method: Hollin.NetworkManager.AddLuaProcessS2C"},
        {"NM.AddLuaProcessC2S(1)", "invalid arguments to method: Hollin.NetworkManager.AddLuaProcessC2S"},
        {"NM.RemoveLuaProcessS2C({})",
         "invalid arguments to method: Hollin.NetworkManager.RemoveLuaProcessS2C"},
        {"NM.SetOnRequestDataFun(5)",
         "invalid arguments to method: Hollin.NetworkManager.SetOnRequestDataFun"},
        {"NM.SetOnResponseDataFun('f')",
         "invalid arguments to method: Hollin.NetworkManager.SetOnResponseDataFun"},
        {"NM.GetProtoBySession()", "invalid arguments to method: Hollin.NetworkManager.GetProtoBySession"},
        {"NM.OnSendData(1)", "invalid arguments to method: Hollin.NetworkManager.OnSendData"},
        {"NM.GetProtoBySession(1e12)", "does not fit the integer argument"},
        {"NM.New()", "attempt to call field 'New'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // pcall turns the raised error into a value, and select(2, ...) keeps its message. A call
        // that raises nothing leaves no message, so the search below fails.
        const std::string r = Lua("select(2, pcall(function() local NM = Hollin.NetworkManager " +
                                  std::string(c.call) + " end))");
        EXPECT_NE(r.find(c.error), std::string::npos) << r;
    }
    // The same object every time, and something to print.
    EXPECT_EQ(Lua("Hollin.NetworkManager.GetInstance() == Hollin.NetworkManager.GetInstance()"), "true");
    EXPECT_NE(Lua("Hollin.NetworkManager.GetInstance()").find("NetworkManager"), std::string::npos);
    EXPECT_EQ(Lua("Hollin.NetworkManager.New"), "nil");
}

}  // namespace
