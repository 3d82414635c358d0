#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "engine/io/IoService.h"
#include "engine/io/TcpSocket.h"
#include "net/FrameReader.h"
#include "net/Heartbeat.h"
#include "net/NetClock.h"
#include "net/NetError.h"
#include "net/NetState.h"
#include "net/PackageQueue.h"
#include "runtime/GameLogger.h"
#include "sproto/SpObject.h"
#include "sproto/SpRpc.h"
#include "sproto/SpRpcResult.h"
#include "sproto/SpStream.h"

class ProtoEncrypt;

using OnRecvData = std::function<void(const std::shared_ptr<SpRpcResult>&)>;

// One request kept until its response arrives, for a resend after a reconnect.
struct CachePackInfo {
    int32_t session = 0;
    std::string proto;
    SpObjectPtr spObj;  // a private deep copy of the arguments, or null
};

// What the Lua network bridge and the traffic statistics plug into. Each is optional.
struct NetHooks {
    // After every frame sent through either send path (under the connection lock).
    std::function<void(int32_t session, const std::string& proto)> onSendData;
    // Asked by the envelope before a received message is decoded; false: the Lua side took it.
    SpRpc::RequestHook onRequestData;
    SpRpc::ResponseHook onResponseData;
    // Body bytes of each frame sent, and of each message dispatched.
    std::function<void(const std::string& proto, int32_t bodyLength)> onTrafficSend;
    std::function<void(const SpRpcResult& result, const SpStream& stream)> onTrafficRecv;
};

// The client's one TCP connection to the game server: 2-byte big-endian length frames, sessions, a
// resend cache, a heartbeat, and state notifications delivered on the main thread once per frame.
class RemoteConnection {
public:
    static constexpr float CMD_QUEUE_CHECK_INTERVAL = 0.06f;
    static constexpr float kConnectTimeout = 10.0f;  // seconds of frame time, exceeded
    static constexpr float kResendTimeout = 15.0f;   // seconds of frame time, reached
    static constexpr int kRecvBufferSize = static_cast<int>(FrameReader::kBufferSize);
    static constexpr int kMaxBodyLength = 65535;
    // The bytes a frame's sends may gather before they go out without waiting for the frame's end.
    static constexpr std::size_t kHeldBytesLimit = 64 * 1024;
    static constexpr int kSendTimeoutMs = 500;
    // What a server's flood may cost, unless the package's settings say otherwise:
    // - received frames handled in one engine frame (NetDispatchBudget); the rest wait for the next
    //   frame, in order;
    static constexpr int kDefaultDispatchBudget = 1000;
    // - bad frames (that do not decode, or name an unknown protocol or session) within one second
    //   before the connection is closed as failed (NetBadFrameLimit);
    static constexpr int kDefaultBadFrameLimit = 100;
    // - bytes of received frames waiting for the main thread before the socket is read no further
    //   (NetReceiveQueueBytes); reading goes on once half of them have been handled.
    static constexpr std::int64_t kDefaultReceiveQueueBytes = 4 << 20;

    explicit RemoteConnection(Engine::IoService& io = Engine::IoService::Shared());
    ~RemoteConnection();
    RemoteConnection(const RemoteConnection&) = delete;
    RemoteConnection& operator=(const RemoteConnection&) = delete;

    bool Initialize(const std::string& s2c, const std::string& c2s, const std::string& head,
                    OnRecvData recvCallback, bool encrytor);

    bool enableCrypt() const;
    void enableCrypt(bool value);
    ProtoEncrypt* encrypt() const { return m_encrypt.get(); }

    void AddNetStateListener(std::shared_ptr<INetStateListener> listener);

    bool Connect(const std::string& strHost, int32_t port, bool isReconnect);
    // Message-value path: a new session, a cached copy, then (unless reconnecting) the frame. An
    // encoding failure reaches the caller.
    void Send(const std::string& proto, const SpObject* arg);
    void Send(const std::string& proto, const SpObjectPtr& arg) { Send(proto, arg.get()); }
    // Pre-encoded path: the first srcLen bytes of srcData as one frame; nothing is cached.
    void Send(const std::string& proto, const std::vector<uint8_t>& srcData, int32_t srcLen, int32_t session,
              int32_t tag);
    // The same for the whole of data.
    void Send(const std::string& proto, std::span<const uint8_t> data, int32_t session, int32_t tag);
    void Resend(bool isUseNewSession);
    // Once per engine frame, with the frame time (the engine's deltaTime when not given).
    void Update();
    void Update(float frameTime);
    int32_t GetNextSession();
    void Disconnect();
    void Close();
    void ClearMsgQueue();
    int32_t getCachPacksLen() const;
    bool isConnect() const { return m_bConnect.load(); }
    int64_t lastSendTick() const { return m_lastSendTick.load(); }
    int64_t lastRecvTick() const { return m_lastRecvTick.load(); }
    // The flood limits in force (read from the settings by Initialize).
    int dispatchBudget() const { return m_dispatchBudget; }
    int badFrameLimit() const { return m_badFrameLimit; }
    std::size_t receiveQueueBytes() const { return m_receiveQueueBytes.load(); }
    // The socket is not read while too much of what it brought waits for the main thread.
    bool receiveHeld() const { return m_recvHeld.load(); }

    static int32_t recvCount() { return s_recvCount.load(); }
    static int32_t sendCount() { return s_sendCount.load(); }

    // Frame batching: while on, frames sent from the main thread may be held back by the system and
    // go out together at the next FlushSends (the owner calls it at the end of every frame); frames
    // sent from other threads, and every send while off, go out at once and take the held ones
    // with them. Errors are reported by the send itself either way.
    void SetFrameBatching(bool on);
    void FlushSends();

    // The heartbeat's send: "heartbeat" encoded with whichever schema declares it (the client-to-server
    // one first), never cached; a failure is logged.
    void SendHeartbeat();

    NetState curNetState() const;
    bool isReconnect() const;
    int32_t curSession() const;
    std::vector<CachePackInfo> cachePacks() const;
    std::shared_ptr<SpRpc> rpc() const;
    void SetHooks(NetHooks hooks);
    // Set before Connect; the heartbeat reads it while it runs.
    void SetClock(NetClock clock);
    const NetClock& clock() const { return m_clock; }
    Engine::IoService& ioService() const { return m_io; }
    Heartbeat& heartbeat() { return m_heartbeat; }

    // The number of the current socket; the heartbeat drops only the connection it was started for.
    uint64_t generation() const { return m_generation.load(); }
    void DisconnectIf(uint64_t generation);

    // Wraps fn for a completion on the service thread: it runs only while this connection lives.
    std::function<void()> Guard(std::function<void(RemoteConnection&)> fn);

private:
    struct Anchor {
        std::mutex lock;
        RemoteConnection* self;
    };

    void AddNetState(NetState state, std::optional<std::string> param = std::nullopt);
    void invokeListener();
    // Writes the gathered frames with one bounded call and empties them (under the lock).
    std::error_code WriteHeld();
    void cachePack(int32_t session, const std::string& proto, const SpObject* arg);
    void removeCachePack(const SpRpcResult& result);
    int obj2Stream(const std::string& proto, const SpObject* arg, int32_t session);
    int EncryptyData(const uint8_t* src, std::size_t size, int64_t srcLen);
    void sendEncoded(const std::string& proto, const uint8_t* data, std::size_t size, int64_t srcLen,
                     int32_t session, int32_t tag);
    bool send(int32_t session, const std::string& proto, const uint8_t* bytes, int length);
    void beginReceive();
    void startReceive(uint64_t generation);
    void recvCallback(uint64_t generation, std::error_code ec, std::size_t n);
    void recvFailed(uint64_t generation, const std::string& what);
    void getMessage();
    void dispatchMessage();
    // One frame that a dispatch pass could not read; false when that closed the connection.
    bool badFrame();
    // Drops every received frame not handled yet.
    void dropReceived();
    // Frees handled frames on the completion thread.
    void release(std::vector<std::shared_ptr<SpStream>>&& frames);
    std::size_t heldBytes() const { return m_packQueue.Bytes() + m_pendingBytes.load(); }
    // Reads the socket again once the main thread has caught up.
    void resumeReceive();
    std::shared_ptr<SpRpcResult> stream2Obj(SpStream& stream);
    void connectFailed();
    void resendFailed();
    bool isConnectOk() const;
    int64_t Now() const { return m_clock.now(); }

    static inline std::atomic<int32_t> s_recvCount{0};
    static inline std::atomic<int32_t> s_sendCount{0};

    Engine::IoService& m_io;
    NetClock m_clock = NetClock::Real();
    std::shared_ptr<Anchor> m_anchor;

    // The reassembly state: the completion thread's, guarded against a reconnect resetting it mid-pass.
    std::mutex m_recvLock;
    FrameReader m_frames;

    int32_t m_curSession = 0;
    std::atomic<bool> m_bConnect{false};
    bool m_isReconnect = false;
    std::atomic<int64_t> m_lastRecvTick{0};
    std::atomic<int64_t> m_lastSendTick{0};
    mutable std::recursive_mutex m_locker;
    float m_passTime = 0;
    float m_connectCounter = 0;
    float m_resendCounter = 0;
    std::shared_ptr<SpRpc> m_rpc;
    std::unique_ptr<Engine::TcpSocket> m_socket;
    std::atomic<bool> m_frameBatching{false};
    bool m_sendsHeld = false;  // a batched send since the last flush (under the lock)
    // The frames sent on the main thread since the last flush, written with one call by FlushSends
    // (or sooner, once they pass kHeldBytesLimit). Under the lock.
    std::vector<uint8_t> m_held;
    // Bumped by every Close and Connect; completions of an older socket carry an older number.
    std::atomic<uint64_t> m_generation{0};
    bool m_connectDone = false;
    std::error_code m_connectResult;
    SpStream m_sendStream;
    std::vector<std::shared_ptr<INetStateListener>> m_listeners;
    Heartbeat m_heartbeat;
    PackageQueue m_packQueue;
    // The frames taken from the queue and not handled yet, oldest first; what one pass leaves waits
    // for the next frame.
    std::vector<std::shared_ptr<SpStream>> m_streamlist;
    std::atomic<std::size_t> m_pendingBytes{0};  // their weight
    std::atomic<bool> m_recvHeld{false};         // set and cleared under the receive lock
    int m_dispatchBudget = kDefaultDispatchBudget;
    int m_badFrameLimit = kDefaultBadFrameLimit;
    std::atomic<std::size_t> m_receiveQueueBytes{static_cast<std::size_t>(kDefaultReceiveQueueBytes)};
    int64_t m_badWindowStart = 0;  // clock ticks
    int m_badFrames = 0;           // in the window that started then
    // The errors a flood can repeat, collapsed per second of the connection's clock.
    GameLogger::RepeatLimiter m_errorLimiter;
    uint64_t m_clearCount = 0;  // ClearMsgQueue calls so far; a dispatch pass stops when it changes
    NetState m_curNetState = NetState::Disconnect;
    OnRecvData onRecvDataFunc;
    std::deque<CachePackInfo> m_cachePacks;  // answers mostly come in order: the front leaves first
    std::vector<NetStateParam> m_netStateList;
    bool m_isEnableCrypt = false;
    std::unique_ptr<ProtoEncrypt> m_encrypt;
    NetHooks m_hooks;
};
