#include "net/RemoteConnection.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <iterator>

#include "engine/core/Debug.h"
#include "engine/core/MainThread.h"
#include "engine/core/Settings.h"
#include "engine/core/Time.h"
#include "net/ProtoEncrypt.h"
#include "runtime/GameLogger.h"
#include "sproto/SpCodec.h"
#include "sproto/SpErrors.h"
#include "sproto/SpPacker.h"
#include "sproto/SprotoUtil.h"

namespace {

std::string ErrorText(const std::exception& e) {
    return e.what();
}

// A count setting of the package: a missing, zero or negative value is the default.
std::int64_t PositiveSetting(const char* key, std::int64_t fallback, std::int64_t most) {
    const std::int64_t value = Engine::Settings::instance().GetInt(key, fallback);
    if (value <= 0) return fallback;
    return std::min(value, most);
}

}  // namespace

RemoteConnection::RemoteConnection(Engine::IoService& io)
    : m_io(io),
      m_anchor(std::make_shared<Anchor>()),
      m_frames([this](std::shared_ptr<SpStream> body) { m_packQueue.pushCmd(std::move(body)); }),
      m_sendStream(SpStream::DEFAULT_SIZE),
      m_heartbeat(*this),
      m_errorLimiter([this] { return static_cast<double>(m_clock.now()) / NetClock::kTicksPerSecond; }) {
    m_anchor->self = this;
}

RemoteConnection::~RemoteConnection() {
    // Close gives the connection lock back before the anchor lock is taken. Completions take the
    // anchor first and the connection lock second, so holding them here in the opposite order
    // could deadlock. Taking the anchor lock afterwards also waits for a completion that is
    // already running.
    Close();
    // Completions still queued on the service thread find the anchor empty and do nothing.
    std::lock_guard guard(m_anchor->lock);
    m_anchor->self = nullptr;
}

// The callable shares ownership of the anchor, not of the connection, so it may outlive the
// connection. fn runs with the anchor's non-recursive mutex held: it must not destroy the
// connection or call another guarded function directly, since both would lock that mutex again.
std::function<void()> RemoteConnection::Guard(std::function<void(RemoteConnection&)> fn) {
    return [anchor = m_anchor, fn = std::move(fn)] {
        std::lock_guard guard(anchor->lock);
        if (anchor->self) fn(*anchor->self);
    };
}

bool RemoteConnection::Initialize(const std::string& s2c, const std::string& c2s, const std::string& head,
                                  OnRecvData recvCallback, bool encrytor) {
    std::lock_guard lock(m_locker);
    try {
        m_dispatchBudget =
            static_cast<int>(PositiveSetting("NetDispatchBudget", kDefaultDispatchBudget, INT32_MAX));
        m_badFrameLimit =
            static_cast<int>(PositiveSetting("NetBadFrameLimit", kDefaultBadFrameLimit, INT32_MAX));
        m_receiveQueueBytes = static_cast<std::size_t>(
            PositiveSetting("NetReceiveQueueBytes", kDefaultReceiveQueueBytes, std::int64_t{1} << 40));
        // Schemas written for other servers need the extended dialect; the package opts in.
        const SpSchemaDialect dialect = Engine::Settings::instance().GetBool("ExtendedSchema", false)
                                            ? SpSchemaDialect::Extended
                                            : SpSchemaDialect::Base;
        std::shared_ptr<SpRpc> rpc = SpRpc::Create(s2c, head, dialect);
        if (!rpc)
            throw NetError(fmt::format("the server-to-client schema has no package type \"{0}\"", head));
        rpc->Attach(c2s, dialect);
        rpc->OnRequestData = m_hooks.onRequestData;
        rpc->OnResponseData = m_hooks.onResponseData;
        m_rpc = std::move(rpc);
        if (!recvCallback) throw NetError("onRecvdataFunc == null");
        onRecvDataFunc = std::move(recvCallback);
        enableCrypt(encrytor);
        return true;
    } catch (const std::exception& e) {
        GameLogger::LogError(ErrorText(e));
        return false;
    }
}

bool RemoteConnection::enableCrypt() const {
    std::lock_guard lock(m_locker);
    return m_isEnableCrypt;
}

// Switching on twice keeps the existing ProtoEncrypt object. Switching off destroys it, so a
// pointer obtained earlier from encrypt() is no longer valid.
void RemoteConnection::enableCrypt(bool value) {
    std::lock_guard lock(m_locker);
    m_isEnableCrypt = value;
    if (value) {
        if (!m_encrypt) m_encrypt = std::make_unique<ProtoEncrypt>();
    } else {
        m_encrypt.reset();
    }
}

// Duplicates are not filtered: a listener added twice is called twice for each notification. A
// null entry is accepted and skipped on delivery.
void RemoteConnection::AddNetStateListener(std::shared_ptr<INetStateListener> listener) {
    std::lock_guard lock(m_locker);
    m_listeners.push_back(std::move(listener));
}

void RemoteConnection::SetHooks(NetHooks hooks) {
    std::lock_guard lock(m_locker);
    m_hooks = std::move(hooks);
    if (m_rpc) {
        m_rpc->OnRequestData = m_hooks.onRequestData;
        m_rpc->OnResponseData = m_hooks.onResponseData;
    }
}

void RemoteConnection::SetClock(NetClock clock) {
    std::lock_guard lock(m_locker);
    // The order is m_locker first, then m_recvLock, as in Connect and Close. Code holding
    // m_recvLock must not go on to take m_locker, or the two threads could block each other.
    std::lock_guard recv(m_recvLock);  // the receive path reads the clock too
    m_clock = std::move(clock);
}

// ---- connecting -------------------------------------------------------------------------------

bool RemoteConnection::Connect(const std::string& strHost, int32_t port, bool isReconnect) {
    std::lock_guard lock(m_locker);
    // Drops the previous socket and its heartbeat but leaves m_cachePacks and m_curSession alone,
    // so unanswered requests survive into the new connection and session numbers keep rising.
    Close();
    m_passTime = 0;
    m_connectCounter = 0;
    m_isReconnect = isReconnect;
    try {
        auto socket = std::make_unique<Engine::TcpSocket>(m_io);
        socket->Open();
        // The completion below carries this number. If another Connect or a Close happens first,
        // the numbers differ and the late result is ignored instead of being credited to the newer
        // socket.
        const uint64_t generation = ++m_generation;
        m_connectDone = false;
        m_connectResult = {};
        {
            // recvCallback reads m_socket under the receive lock alone, so holding m_locker is not
            // enough to replace it.
            std::lock_guard recv(m_recvLock);
            m_socket = std::move(socket);
        }
        // Runs later on the service thread and records just the outcome. Acting on it is left to
        // Update, so the state changes that follow a connect happen on the thread that calls
        // Update.
        m_socket->AsyncConnect(strHost, port, [anchor = m_anchor, generation](std::error_code ec) {
            std::lock_guard guard(anchor->lock);
            RemoteConnection* self = anchor->self;
            if (!self) return;
            std::lock_guard inner(self->m_locker);
            if (generation != self->m_generation || !self->m_socket) return;
            self->m_connectDone = true;
            self->m_connectResult = ec;
        });
        GameLogger::Log(fmt::format("ClientNet, connect: {0} port: {1} handle: {2}", strHost, port,
                                    m_socket->NativeHandle()));
    } catch (const std::exception& e) {
        // Close sets the state to Disconnect, so it has to come before AddNetState, which then
        // leaves ConnectFail as the current state. The other failure paths keep the same order.
        Close();
        m_bConnect = false;
        GameLogger::LogError(ErrorText(e));
        AddNetState(NetState::ConnectFail);
        return false;
    }
    // Besides queuing the notification, this sets the state in which Update runs the connect timer
    // and looks for the result.
    AddNetState(NetState::ConnectStart);
    // The flag is still false here, since beginReceive sets it during a later Update. Callers
    // learn the outcome from the ConnectSuccess or ConnectFail notification.
    return m_bConnect;
}

bool RemoteConnection::isConnectOk() const {
    // The connect has completed (either way); completing it below reports a failure.
    return m_socket && m_connectDone;
}

void RemoteConnection::beginReceive() {
    const uint64_t generation = m_generation;
    m_bConnect = true;
    // Whatever an earlier connection brought and the main thread has not handled yet goes with it.
    dropReceived();
    if (m_connectResult) throw std::system_error(m_connectResult);
    {
        std::lock_guard recv(m_recvLock);
        m_frames.Reset();
        m_recvHeld = false;
        startReceive(generation);
    }
    m_lastRecvTick = m_lastSendTick = Now();
    m_heartbeat.Start();
    AddNetState(NetState::ConnectSuccess);
}

void RemoteConnection::startReceive(uint64_t generation) {
    // Called with the receive lock held (by the completion thread after its pass, or before the first
    // receive), so the reader's free tail and the socket are stable here.
    uint8_t* tail = m_frames.tail();
    const std::size_t room = m_frames.room();
    // One receive is outstanding at a time, because it writes straight into the reader's free
    // tail. The next one starts after Commit has taken in the bytes of this one.
    m_socket->AsyncReceive(tail, room, [anchor = m_anchor, generation](std::error_code ec, std::size_t n) {
        std::lock_guard guard(anchor->lock);
        if (anchor->self) anchor->self->recvCallback(generation, ec, n);
    });
}

void RemoteConnection::recvCallback(uint64_t generation, std::error_code ec, std::size_t n) {
    try {
        // The receive path stays off the connection lock: the main thread holds that for a whole
        // dispatch pass, and a receive waiting for it would stall the stream. The socket and the
        // generation only change under the receive lock too.
        std::lock_guard recv(m_recvLock);
        // A completion of a socket that was closed or replaced since: nothing of ours.
        if (generation != m_generation || !m_socket) return;
        // The peer closed its side: no further receive; the heartbeat's receive time-out notices.
        if (ec == Engine::IoError::EndOfStream) return;
        if (ec) throw std::system_error(ec);
        if (n == 0) return;
        m_lastRecvTick = Now();
        s_recvCount += static_cast<int32_t>(n);
        m_frames.Commit(n);
        // Too much waits for the main thread already: the socket is left unread, so the kernel's
        // window holds the server back, until the main thread has caught up (resumeReceive).
        if (heldBytes() >= m_receiveQueueBytes) {
            m_recvHeld = true;
            return;
        }
        startReceive(generation);
    } catch (const std::exception& e) {
        recvFailed(generation, e.what());
    }
}

void RemoteConnection::recvFailed(uint64_t generation, const std::string& what) {
    std::lock_guard lock(m_locker);
    // Between the release of the receive lock and this point the main thread may have closed or
    // reconnected. The second check keeps an old socket's error from closing the new one.
    if (generation != m_generation) return;
    Close();
    const std::string message = "NetSocket.recvCallback, exp: " + what;
    Engine::Debug::LogError(message);
    AddNetState(NetState::Error, message);
}

void RemoteConnection::connectFailed() {
    Close();
    GameLogger::Log("connect failed");
    AddNetState(NetState::ConnectFail);
}

// The cached requests are kept, so a Resend after another successful connect can still send them.
void RemoteConnection::resendFailed() {
    Close();
    GameLogger::Log("resend failed");
    AddNetState(NetState::ResendFail);
}

// ---- closing ----------------------------------------------------------------------------------

void RemoteConnection::Close() {
    std::lock_guard lock(m_locker);
    m_curNetState = NetState::Disconnect;
    m_heartbeat.Stop();
    // What this socket did not write is not written to the next one (the resend cache keeps requests).
    m_held.clear();
    m_sendsHeld = false;
    if (!m_socket) return;
    std::unique_ptr<Engine::TcpSocket> closing;
    std::error_code ec;
    {
        std::lock_guard recv(m_recvLock);
        ++m_generation;
        m_recvHeld = false;
        ec = m_socket->ShutdownAndClose();
        closing = std::move(m_socket);
    }
    if (ec) GameLogger::LogWarning("NetSocket.close, exp: " + ec.message());
    GameLogger::LogYellow("close socket");
    m_bConnect = false;
    m_connectCounter = 0;
    m_connectDone = false;
    closing.reset();
}

void RemoteConnection::Disconnect() {
    std::lock_guard lock(m_locker);
    Close();
    GameLogger::Log("disconnect.");
    AddNetState(NetState::Disconnect);
}

void RemoteConnection::DisconnectIf(uint64_t generation) {
    std::lock_guard lock(m_locker);
    // The comparison and the disconnect share one hold of the lock, so the connection cannot be
    // replaced between them. The nested calls rely on the mutex being recursive.
    if (generation == m_generation) Disconnect();
}

void RemoteConnection::ClearMsgQueue() {
    std::lock_guard lock(m_locker);
    // Also the frames of a pass under way: its loop sees the count change and drops the rest.
    ++m_clearCount;
    m_cachePacks.clear();
    dropReceived();
    resumeReceive();
}

void RemoteConnection::dropReceived() {
    m_packQueue.Clear();
    release(std::move(m_streamlist));
    m_streamlist.clear();
    m_pendingBytes = 0;
}

void RemoteConnection::resumeReceive() {
    if (!m_recvHeld.load() || heldBytes() > m_receiveQueueBytes / 2) return;
    uint64_t generation = 0;
    try {
        std::lock_guard recv(m_recvLock);
        if (!m_recvHeld || !m_socket) return;
        m_recvHeld = false;
        generation = m_generation;
        startReceive(generation);
    } catch (const std::exception& e) {
        recvFailed(generation, e.what());
    }
}

// ---- sending ----------------------------------------------------------------------------------

int32_t RemoteConnection::GetNextSession() {
    std::lock_guard lock(m_locker);
    // Send, SendHeartbeat and Resend draw from the same counter, so a number reserved here for the
    // pre-encoded Send does not clash with theirs. The first number issued is 1.
    return ++m_curSession;
}

void RemoteConnection::cachePack(int32_t session, const std::string& proto, const SpObject* arg) {
    m_cachePacks.push_back({session, proto, arg ? arg->DeepClone() : nullptr});
}

void RemoteConnection::removeCachePack(const SpRpcResult& result) {
    // Just responses release a cached request; a request from the server must not remove one whose
    // number happens to match. Heartbeats and pre-encoded sends are not cached, so their responses
    // find nothing here.
    if (result.Op != SpRpcOp::Response) return;
    auto it = std::find_if(m_cachePacks.begin(), m_cachePacks.end(),
                           [&](const CachePackInfo& c) { return c.session == result.Session; });
    if (it != m_cachePacks.end()) m_cachePacks.erase(it);
}

// Reserves two bytes, packs the request behind them and then fills in the body length, which is
// unknown until packing is done. A body of 300 bytes (0x012C) gets the header 01 2C and the method
// returns 302. The frame stays in m_sendStream and must be sent before anything else is encoded,
// since the next call resets the stream.
int RemoteConnection::obj2Stream(const std::string& proto, const SpObject* arg, int32_t session) {
    if (!m_rpc) throw NetError("the connection is not initialised (ClientNet.Init)");
    m_sendStream.Reset();
    m_sendStream.Write(static_cast<uint8_t>(0));
    m_sendStream.Write(static_cast<uint8_t>(0));
    m_rpc->Request(proto, arg, session, &m_sendStream);
    const int length = m_sendStream.Length() - 2;
    if (length > kMaxBodyLength) {
        throw NetError(fmt::format("the message {0} is {1} bytes packed, more than a frame holds ({2})",
                                   proto, length, kMaxBodyLength));
    }
    m_sendStream.Data()[0] = static_cast<uint8_t>(length >> 8);
    m_sendStream.Data()[1] = static_cast<uint8_t>(length & 0xFF);
    return length + 2;
}

int RemoteConnection::EncryptyData(const uint8_t* src, std::size_t size, int64_t srcLen) {
    if (srcLen < 0 || static_cast<std::size_t>(srcLen) > size) {
        throw NetError(fmt::format("length {0} outside the {1} bytes given", srcLen, size));
    }
    if (srcLen > kMaxBodyLength) {
        throw NetError(
            fmt::format("a body of {0} bytes is more than a frame holds ({1})", srcLen, kMaxBodyLength));
    }
    m_sendStream.Reset();
    m_sendStream.Write(static_cast<uint8_t>(srcLen >> 8));
    m_sendStream.Write(static_cast<uint8_t>(srcLen & 0xFF));
    m_sendStream.Write(src, static_cast<int>(srcLen));
    return static_cast<int>(srcLen) + 2;
}

bool RemoteConnection::send(int32_t session, const std::string& proto, const uint8_t* bytes, int length) {
    if (!bytes || length <= 0) return false;
    s_sendCount += length;
    if (!m_socket) return false;
    m_lastSendTick = Now();
    const bool hold = m_frameBatching.load(std::memory_order_relaxed) && Engine::MainThread::IsCurrent();
    std::error_code ec;
    if (hold) {
        // Gathered for one write at the frame's end; a frame that sends a lot writes as it goes.
        m_held.insert(m_held.end(), bytes, bytes + length);
        m_sendsHeld = true;
        if (m_held.size() >= kHeldBytesLimit) ec = WriteHeld();
    } else if (!m_held.empty()) {
        // Another thread's send (the heartbeat's) goes out at once, behind what the frame has gathered.
        m_held.insert(m_held.end(), bytes, bytes + length);
        ec = WriteHeld();
    } else {
        ec = m_socket->Send(bytes, static_cast<std::size_t>(length),
                            std::chrono::milliseconds(kSendTimeoutMs), false);
    }
    if (ec) {
        Close();
        GameLogger::LogWarning(
            fmt::format("send error, protoName:{0}, session:{1}, exp:{2} ", proto, session, ec.message()));
        AddNetState(NetState::Error);
        return false;
    }
    if (m_hooks.onTrafficSend) m_hooks.onTrafficSend(proto, length - 2);
    return true;
}

void RemoteConnection::SetFrameBatching(bool on) {
    // Cleared before the flush, so a send that still read the old value has marked its frame as
    // held by the time FlushSends gets the lock.
    m_frameBatching = on;
    if (!on) FlushSends();
}

std::error_code RemoteConnection::WriteHeld() {
    std::error_code ec;
    if (!m_held.empty() && m_socket)
        ec = m_socket->Send(m_held.data(), m_held.size(), std::chrono::milliseconds(kSendTimeoutMs), false);
    m_held.clear();
    return ec;
}

void RemoteConnection::FlushSends() {
    std::lock_guard lock(m_locker);
    if (!m_sendsHeld) return;
    m_sendsHeld = false;
    if (!m_socket) {
        m_held.clear();
        return;
    }
    if (std::error_code ec = WriteHeld()) {
        Close();
        GameLogger::LogWarning(fmt::format("send error, flushing held frames, exp:{0} ", ec.message()));
        AddNetState(NetState::Error);
    }
}

void RemoteConnection::Send(const std::string& proto, const SpObject* arg) {
    std::lock_guard lock(m_locker);
    if (!m_rpc) throw NetError("the connection is not initialised (ClientNet.Init)");
    const int32_t s = ++m_curSession;
    cachePack(s, proto, arg);
    // While reconnecting, the request just joins the cache, and Resend transmits what the cache
    // holds when it runs.
    if (m_isReconnect) return;
    int length;
    try {
        length = obj2Stream(proto, arg, s);
    } catch (...) {
        // A request that cannot be encoded never can: keeping it would only make every resend fail.
        std::erase_if(m_cachePacks, [s](const CachePackInfo& c) { return c.session == s; });
        throw;
    }
    send(s, proto, m_sendStream.Data(), length);
    if (m_hooks.onSendData) m_hooks.onSendData(s, proto);
}

void RemoteConnection::Send(const std::string& proto, const std::vector<uint8_t>& srcData, int32_t srcLen,
                            int32_t session, int32_t tag) {
    sendEncoded(proto, srcData.data(), srcData.size(), srcLen, session, tag);
}

void RemoteConnection::Send(const std::string& proto, std::span<const uint8_t> data, int32_t session,
                            int32_t tag) {
    sendEncoded(proto, data.data(), data.size(), static_cast<int64_t>(data.size()), session, tag);
}

void RemoteConnection::sendEncoded(const std::string& proto, const uint8_t* data, std::size_t size,
                                   int64_t srcLen, int32_t session, int32_t tag) {
    std::lock_guard lock(m_locker);
    try {
        if (!m_rpc) throw NetError("the connection is not initialised (ClientNet.Init)");
        const int length = EncryptyData(data, size, srcLen);
        m_rpc->AddSession(session, nullptr, tag);
        send(session, proto, m_sendStream.Data(), length);
        if (m_hooks.onSendData) m_hooks.onSendData(session, proto);
    } catch (const std::exception& e) {
        GameLogger::LogWarning(fmt::format("Send error, protoName:{0}, exp:{1} ", proto, ErrorText(e)));
    }
}

void RemoteConnection::SendHeartbeat() {
    std::lock_guard lock(m_locker);
    try {
        // Leaves before a session number is used up when there is nothing to send on.
        if (!m_rpc || !m_bConnect) return;
        const std::string proto = "heartbeat";
        const int32_t s = ++m_curSession;
        int length;
        if (m_rpc->attachTypeManager() && m_rpc->attachTypeManager()->GetProtocolByName(proto)) {
            length = obj2Stream(proto, nullptr, s);
        } else if (auto protocol = m_rpc->hostTypeManager()->GetProtocolByName(proto)) {
            // Declared only on the server's side: the header alone, typed with that declaration's tag.
            SpObject header;
            header.Insert("type", protocol->Tag);
            header.Insert("session", s);
            auto encoded = m_rpc->hostTypeManager()->Codec().Encode(m_rpc->headerType().get(), &header);
            if (!encoded) throw NetError("the heartbeat header does not encode");
            // Encoding leaves the stream positioned for writing; it is rewound so that packing
            // starts at the first byte.
            encoded->Position(0);
            m_sendStream.Reset();
            m_sendStream.Write(static_cast<uint8_t>(0));
            m_sendStream.Write(static_cast<uint8_t>(0));
            SpPacker::Pack(encoded.get(), &m_sendStream);
            length = m_sendStream.Length();
            // Here length already includes the two header bytes, so 2 is subtracted for the header
            // value. There is no check against kMaxBodyLength on this branch because the body is
            // one small header object.
            m_sendStream.Data()[0] = static_cast<uint8_t>((length - 2) >> 8);
            m_sendStream.Data()[1] = static_cast<uint8_t>((length - 2) & 0xFF);
            // This branch bypasses m_rpc->Request, so the session is registered by hand for the
            // response to be recognised.
            m_rpc->AddSession(s, protocol, protocol->Tag);
        } else {
            throw NetError("no schema declares the protocol heartbeat");
        }
        send(s, proto, m_sendStream.Data(), length);
        if (m_hooks.onSendData) m_hooks.onSendData(s, proto);
    } catch (const std::exception& e) {
        GameLogger::LogError(fmt::format("heartbeat send error, exp:{0}", ErrorText(e)));
    }
}

void RemoteConnection::Resend(bool isUseNewSession) {
    std::lock_guard lock(m_locker);
    m_resendCounter = 0;
    // Set before the loop on purpose: a failing send records NetState::Error, which must remain
    // the current state. Setting ResendStart afterwards would hide the failure and leave Update
    // waiting for answers on a closed socket.
    AddNetState(NetState::ResendStart);
    for (std::size_t i = 0; i < m_cachePacks.size();) {
        CachePackInfo& pack = m_cachePacks[i];
        SprotoUtil::DumpObject(pack.spObj.get());
        // A fresh number: the one issued last may belong to a request still waiting for its answer.
        if (isUseNewSession) pack.session = ++m_curSession;
        GameLogger::LogYellow(fmt::format("resend: {0}, {1}", pack.proto, pack.session));
        int length;
        try {
            length = obj2Stream(pack.proto, pack.spObj.get(), pack.session);
        } catch (const std::exception& e) {
            GameLogger::LogError(fmt::format("resend error, protoName:{0}, session:{1}, exp:{2}", pack.proto,
                                             pack.session, ErrorText(e)));
            // The index stays put after an erase. With three entries and a failure at index 1, the
            // former third entry moves to index 1 and is handled next.
            m_cachePacks.erase(m_cachePacks.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // Copied because send runs the traffic hook, which may call back in and change the cache,
        // leaving pack a dangling reference.
        const int32_t session = pack.session;
        const std::string proto = pack.proto;
        ++i;
        send(session, proto, m_sendStream.Data(), length);
    }
}

// ---- the frame step ---------------------------------------------------------------------------

void RemoteConnection::Update() {
    Update(Engine::Time::deltaTime());
}

void RemoteConnection::Update(float frameTime) {
    std::lock_guard lock(m_locker);
    invokeListener();
    switch (m_curNetState) {
        case NetState::ResendStart:
            m_resendCounter += frameTime;
            if (m_resendCounter >= kResendTimeout) {
                resendFailed();
            } else if (m_cachePacks.empty()) {
                m_isReconnect = false;
                AddNetState(NetState::ResendSuccess);
            }
            break;
        case NetState::ConnectStart:
            m_connectCounter += frameTime;
            if (m_connectCounter > kConnectTimeout) {
                GameLogger::LogWarning("connect timeout");
                connectFailed();
            } else if (isConnectOk()) {
                try {
                    beginReceive();
                } catch (const std::exception& e) {
                    GameLogger::LogWarning(std::string("beginReceive error,") + ErrorText(e));
                    connectFailed();
                }
            }
            return;
        default:
            break;
    }
    m_passTime += frameTime;
    if (m_passTime >= CMD_QUEUE_CHECK_INTERVAL) {
        getMessage();
        dispatchMessage();
    } else if (!m_streamlist.empty()) {
        // What the last pass left over goes on at once, without waiting for the interval.
        dispatchMessage();
    }
    resumeReceive();
    m_errorLimiter.Flush();
}

void RemoteConnection::getMessage() {
    m_passTime = 0;
    m_pendingBytes += m_packQueue.getCmdListAndClear(m_streamlist);
}

std::shared_ptr<SpRpcResult> RemoteConnection::stream2Obj(SpStream& stream) {
    return m_rpc->Dispatch(&stream);
}

void RemoteConnection::dispatchMessage() {
    // Errors that every frame of a flood would repeat are collapsed, those of the Lua bridge included.
    GameLogger::RepeatLimiter::Scope limit(m_errorLimiter);
    // The list is taken first: a callback may pump again (a nested Update) or clear the queue. A clear
    // empties the list this pass walks too, so the frames after the clearing callback are dropped.
    std::vector<std::shared_ptr<SpStream>> streams;
    streams.swap(m_streamlist);
    const uint64_t clears = m_clearCount;
    std::size_t next = 0;
    bool keepRest = true;
    // At most the budget of frames, empty ones included: what is left waits for the next frame.
    const std::size_t budget = static_cast<std::size_t>(m_dispatchBudget);
    for (; next < streams.size() && next < budget; ++next) {
        if (m_clearCount != clears || !m_rpc) {
            keepRest = false;
            break;
        }
        const std::shared_ptr<SpStream>& stream = streams[next];
        m_pendingBytes -= std::min(m_pendingBytes.load(), PackageQueue::Weight(stream.get()));
        // An empty frame carries no message: skipped without a word.
        if (!stream || stream->Length() == 0) continue;
        std::shared_ptr<SpRpcResult> result;
        const uint64_t refused = m_rpc->refusedCount();
        bool bad = false;
        try {
            result = stream2Obj(*stream);
            bad = m_rpc->refusedCount() != refused;
        } catch (const std::exception& e) {
            const std::string text = "SpRpcResult: " + ErrorText(e);
            if (GameLogger::AdmitRepeatable(text)) {
                GameLogger::LogError(text);
                GameLogger::LogError("SpRpcResult: " + Engine::Debug::StackTrace());
            }
            // A script that fails on a message is not the server's fault; bytes that do not read are.
            bad = dynamic_cast<const SpRpcError*>(&e) || dynamic_cast<const SpStreamError*>(&e);
        }
        if (bad && !badFrame()) {
            keepRest = false;
            break;
        }
        if (!result || !result->Protocol) continue;
        removeCachePack(*result);
        try {
            if (!result->bProcess && onRecvDataFunc) onRecvDataFunc(result);
            if (m_hooks.onTrafficRecv) m_hooks.onTrafficRecv(*result, *stream);
        } catch (...) {
            // One bad handler must not lose the rest of the batch.
            const std::exception_ptr error = std::current_exception();
            std::string text = "unknown exception";
            try {
                std::rethrow_exception(error);
            } catch (const std::exception& e) {
                text = e.what();
            } catch (...) {
            }
            if (GameLogger::AdmitRepeatable(text)) Engine::Debug::LogException(error);
        }
    }
    if (!keepRest || m_clearCount != clears) {
        if (m_clearCount == clears) dropReceived();
        release(std::move(streams));
        return;
    }
    if (next < streams.size()) {
        // Ahead of anything a nested pass left, which came later.
        std::vector<std::shared_ptr<SpStream>> rest(
            std::make_move_iterator(streams.begin() + static_cast<std::ptrdiff_t>(next)),
            std::make_move_iterator(streams.end()));
        std::move(m_streamlist.begin(), m_streamlist.end(), std::back_inserter(rest));
        m_streamlist.swap(rest);
        streams.resize(next);
    }
    release(std::move(streams));
}

void RemoteConnection::release(std::vector<std::shared_ptr<SpStream>>&& frames) {
    if (frames.empty()) return;
    // The frames were made on the completion thread and go back there to be freed: freed here, each
    // would take that thread's allocator lock while it makes the next ones.
    auto done = std::make_shared<std::vector<std::shared_ptr<SpStream>>>(std::move(frames));
    m_io.Post([done] { done->clear(); });
}

bool RemoteConnection::badFrame() {
    // What is left of a connection already closed can be no flood: the queue it filled is bounded.
    if (!m_socket) return true;
    const int64_t now = Now();
    if (m_badFrames == 0 || now - m_badWindowStart >= NetClock::kTicksPerSecond) {
        m_badWindowStart = now;
        m_badFrames = 0;
    }
    if (++m_badFrames <= m_badFrameLimit) return true;
    // A server that keeps sending what cannot be read is broken or hostile: the connection fails as
    // a failed receive does, and the listeners hear Error with the reason.
    const int count = m_badFrames;
    m_badFrames = 0;
    recvFailed(m_generation, fmt::format("the server sent {0} frames in a second that could not be read "
                                         "(the limit is {1})",
                                         count, m_badFrameLimit));
    return false;
}

// ---- state notifications ----------------------------------------------------------------------

void RemoteConnection::AddNetState(NetState state, std::optional<std::string> param) {
    std::lock_guard lock(m_locker);
    // The state changes at once while its notification waits in line, so listeners can lag behind
    // curNetState. If a connect has already completed at the first Update, that call delivers
    // ConnectStart and queues ConnectSuccess, which the second call delivers.
    m_curNetState = state;
    m_netStateList.push_back({state, std::move(param)});
}

void RemoteConnection::invokeListener() {
    if (m_netStateList.empty()) return;
    // Taken off first, so a listener that throws cannot make the same notification repeat forever.
    NetStateParam first = std::move(m_netStateList.front());
    m_netStateList.erase(m_netStateList.begin());
    // Iterates over a copy, so a listener may register another one during the call. The new one
    // hears from the next notification on.
    const auto listeners = m_listeners;
    for (const auto& listener : listeners) {
        if (!listener) continue;
        try {
            listener->OnNetStateChanged(first.netstate, first.param);
        } catch (...) {
            Engine::Debug::LogException(std::current_exception());
        }
    }
}

// ---- inspection -------------------------------------------------------------------------------

int32_t RemoteConnection::getCachPacksLen() const {
    std::lock_guard lock(m_locker);
    return static_cast<int32_t>(m_cachePacks.size());
}

NetState RemoteConnection::curNetState() const {
    std::lock_guard lock(m_locker);
    return m_curNetState;
}

bool RemoteConnection::isReconnect() const {
    std::lock_guard lock(m_locker);
    return m_isReconnect;
}

int32_t RemoteConnection::curSession() const {
    std::lock_guard lock(m_locker);
    return m_curSession;
}

std::vector<CachePackInfo> RemoteConnection::cachePacks() const {
    std::lock_guard lock(m_locker);
    // Returns a snapshot, so the caller can walk the list while sends and responses go on changing
    // the cache.
    return {m_cachePacks.begin(), m_cachePacks.end()};
}

std::shared_ptr<SpRpc> RemoteConnection::rpc() const {
    std::lock_guard lock(m_locker);
    // Returned as a shared owner, so the object stays alive for the caller even if Initialize
    // replaces it.
    return m_rpc;
}
