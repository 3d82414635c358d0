#include "DevGameServer.h"

#include <fmt/format.h>

#include <array>
#include <deque>
#include <stdexcept>
#include <thread>

#include "SprotoJson.h"
#include "engine/io/IoService.h"
#include "engine/io/TcpSocket.h"
#include "net/c2s.h"
#include "net/s2c.h"
#include "sproto/SpCodec.h"
#include "sproto/SpPacker.h"
#include "sproto/SpStreamCache.h"
#include "sproto/SpTypeManager.h"

namespace {

// The server's view of the schemas: requests arrive in the client-to-server schema (a game's own when
// given); its own pushes go out in the built-in server-to-client one, as the shell's connection reads
// them.
struct Schemas {
    explicit Schemas(std::shared_ptr<SpTypeManager> own = nullptr)
        : ownSchema(own != nullptr),
          c2sTypes(own ? std::move(own) : SpTypeManager::Import(c2s::sproto)),
          s2cTypes(SpTypeManager::Import(s2c::sproto)),
          header(c2sTypes->GetType("package")),
          pushHeader(s2cTypes->GetType("package")),
          heartbeatTag(s2cTypes->GetProtocolByName("heartbeat")->Tag) {
        if (!header) throw std::invalid_argument("the schema has no .package type for the request header");
    }
    bool ownSchema;
    std::shared_ptr<SpTypeManager> c2sTypes, s2cTypes;
    std::shared_ptr<SpType> header, pushHeader;
    int32_t heartbeatTag;  // the shell's heartbeat: a header of this type alone
};

// Builds a wire frame: a two-byte length, high byte first, then the zero-packed message. The
// length is known only after packing, so two placeholder bytes are written and filled in
// afterwards. A body of 300 bytes gets 1 and 44, as 1 * 256 + 44 = 300. The body has to stay below
// 65536 bytes to fit.
std::vector<uint8_t> FrameOf(SpStream& encoded) {
    // Encoding has moved the position forward, so the stream is rewound for packing to start at
    // its first byte.
    encoded.Position(0);
    SpStream packed(encoded.Length() + 16);
    packed.Write(static_cast<uint8_t>(0));
    packed.Write(static_cast<uint8_t>(0));
    SpPacker::Pack(&encoded, &packed);
    const int body = packed.Length() - 2;
    std::vector<uint8_t> frame(packed.Data(), packed.Data() + packed.Length());
    frame[0] = static_cast<uint8_t>(body >> 8);
    frame[1] = static_cast<uint8_t>(body & 0xFF);
    return frame;
}

// Whether a decoded record holds any field.
bool HasFields(const SpObject* value) {
    if (!value) return false;
    if (auto dict = value->AsSpDict()) {
        for (const auto& v : dict->Values())
            if (v) return true;
        return false;
    }
    auto table = value->AsTable();
    return table && table->Count() > 0;
}

}  // namespace

struct DevGameServer::Impl {
    Impl(DevGameServer& s, std::shared_ptr<SpTypeManager> schema, DevAnswers::Answers a)
        : server(s), schemas(std::move(schema)), answers(std::move(a)), listener(io) {}
    DevGameServer& server;
    Schemas schemas;
    DevAnswers::Answers answers;
    Engine::IoService io;  // before the sockets: they need it while they go
    Engine::TcpListener listener;
    std::mutex sessionsLock;
    std::vector<std::shared_ptr<Session>> sessions;  // a parked session has no completion holding it

    void Accept();
    std::vector<std::shared_ptr<Session>> Live();
    template <class F>
    void EachSession(F&& f) {
        // Walks a copy of the list, so the callback runs without sessionsLock held and may close
        // sessions or log freely.
        for (auto& s : Live())
            f(*s);
    }
};

class DevGameServer::Session : public std::enable_shared_from_this<Session> {
public:
    Session(DevGameServer& server, std::unique_ptr<Engine::TcpSocket> socket)
        : m_server(server), m_socket(std::move(socket)) {
        // The remote port serves as the client's name in the log.
        m_peer = fmt::format("{0}", m_socket->RemotePort());
    }

    void Start() {
        m_server.Log(fmt::format("[{0}] connected", m_peer));
        if (m_server.m_oversizedOnConnect) Oversized(8191);
        Read();
    }

    // Starts the next receive, with one outstanding at a time because they share m_buf. The stop
    // flag is looked at here alone, so a receive already under way still delivers its data, and
    // the session parks afterwards.
    void Read() {
        if (m_closed) return;
        if (m_server.m_stopReading) {
            m_parked = true;
            return;
        }
        m_parked = false;
        m_socket->AsyncReceive(
            m_buf.data(), m_buf.size(),
            [self = shared_from_this()](std::error_code ec, std::size_t n) { self->OnRead(ec, n); });
    }

    // The check matters: a session that is not parked already has a receive pending, and a second
    // one would write into the same buffer.
    void Resume() {
        if (m_parked) Read();
    }

    // May be called repeatedly; the first call does the work. The flag is set before the socket
    // goes, so the receive that fails as a result finds it set and logs nothing more.
    void Close() {
        if (m_closed) return;
        m_closed = true;
        m_socket->ShutdownAndClose();
        m_server.Log(fmt::format("[{0}] closed", m_peer));
    }

    bool closed() const { return m_closed; }

    void Push(std::vector<uint8_t> bytes) { Emit(std::move(bytes)); }

    // Sends a frame of zero bytes with a matching length prefix; 8191 gives 31 and 255. It goes
    // straight to the queue, so neither batching nor splitting into bytes applies to it.
    void Oversized(int bodyLength) {
        std::vector<uint8_t> frame(static_cast<std::size_t>(bodyLength) + 2, 0);
        frame[0] = static_cast<uint8_t>(bodyLength >> 8);
        frame[1] = static_cast<uint8_t>(bodyLength & 0xFF);
        m_server.Log(fmt::format("[{0}] push oversized frame of {1} bytes", m_peer, bodyLength));
        Enqueue(std::move(frame));
    }

private:
    // TCP keeps no message boundaries, so received bytes gather in m_in and complete frames are
    // taken from its front. If a prefix announces 5 bytes and 3 have come, 5 of the needed 7 are
    // there, and the rest is awaited.
    void OnRead(std::error_code ec, std::size_t n) {
        if (ec) {
            if (!m_closed) {
                m_server.Log(fmt::format("[{0}] {1}", m_peer,
                                         ec == Engine::IoError::EndOfStream ? "peer closed" : ec.message()));
                Close();
            }
            return;
        }
        m_in.insert(m_in.end(), m_buf.begin(), m_buf.begin() + static_cast<std::ptrdiff_t>(n));
        std::size_t at = 0;
        // HandleFrame can close the session, and the frames behind that one must then be left
        // alone.
        while (!m_closed && m_in.size() - at >= 2) {
            const std::size_t length = static_cast<std::size_t>(m_in[at]) * 256 + m_in[at + 1];
            if (m_in.size() - at < 2 + length) break;
            HandleFrame(m_in.data() + at + 2, length);
            at += 2 + length;
        }
        // The handled frames are removed together after the loop, since HandleFrame gets a pointer
        // into m_in. An incomplete frame moves to the front for the next receive.
        m_in.erase(m_in.begin(), m_in.begin() + static_cast<std::ptrdiff_t>(at));
        Read();
    }

    void HandleFrame(const uint8_t* body, std::size_t length) {
        ++m_server.m_frames;
        ++m_framesHere;
        const int closeAfter = m_server.m_closeAfterFrames;
        if (closeAfter > 0 && m_framesHere >= closeAfter) {
            m_server.Log(fmt::format("[{0}] closing after {1} frames", m_peer, m_framesHere));
            Close();
            return;
        }
        Schemas& sc = m_server.m_impl->schemas;
        SpStream in(std::vector<uint8_t>(body, body + length), 0, static_cast<int>(length),
                    static_cast<int>(length));
        std::shared_ptr<SpStream> unpacked = SpPacker::Unpack(&in);
        if (!unpacked) {
            m_server.Log(fmt::format("[{0}] frame of {1} bytes does not unpack", m_peer, length));
            return;
        }
        unpacked->Position(unpacked->Offset());
        try {
            SpObjectPtr header = sc.c2sTypes->Codec().Decode(sc.header.get(), unpacked.get());
            if (!header) throw std::runtime_error("the header does not decode");
            const SpObject* sessionValue = header->Find("session");
            const int32_t session = sessionValue ? sessionValue->AsInt() : 0;
            const SpObject* typeValue = header->Find("type");
            if (!typeValue) {
                if (!m_server.messagesQuiet())
                    m_server.Log(fmt::format("[{0}] response session={1}", m_peer, session));
            } else {
                HandleRequest(typeValue->AsInt(), session, *unpacked);
            }
        } catch (const std::exception& e) {
            m_server.Log(fmt::format("[{0}] bad message: {1}", m_peer, e.what()));
        }
        SpStreamCache::Collect(std::move(unpacked));
    }

    void HandleRequest(int32_t type, int32_t session, SpStream& message) {
        Schemas& sc = m_server.m_impl->schemas;
        std::shared_ptr<SpProtocol> protocol = sc.c2sTypes->GetProtocolByTag(type);
        if (sc.ownSchema) {
            HandleOwnRequest(protocol, type, session, message);
            return;
        }
        if (!protocol) {
            m_server.Log(fmt::format("[{0}] request of unknown type {1} session={2}", m_peer, type, session));
            return;
        }
        SpObjectPtr value;
        if (protocol->Request && message.Tail() - message.Position() >= 2)
            value = sc.c2sTypes->Codec().Decode(protocol->Request.get(), &message);
        const SpObject* what = value ? value->Find("what") : nullptr;
        SpStream answer(64);
        SpObject header;
        header.Insert("session", session);
        sc.c2sTypes->Codec().Encode(sc.header.get(), &header, &answer);
        // Both schemas number their one message 1, and zero-packing pads every message, so the
        // client's heartbeat (a header alone) reads as a "sayhello" without its "what".
        if (protocol->Name == "sayhello" && what) {
            ++m_server.m_sayhello;
            const std::string text = what->AsString() ? *what->AsString() : std::string();
            if (!m_server.messagesQuiet())
                m_server.Log(fmt::format("[{0}] sayhello session={1} what={2}", m_peer, session, text));
            if (session == 0) return;
            SpObject response;
            response.Insert("error_code", 0);
            response.Insert("msg", text);
            sc.c2sTypes->Codec().Encode(protocol->Response.get(), &response, &answer);
        } else {
            ++m_server.m_heartbeats;
            if (!m_server.messagesQuiet())
                m_server.Log(fmt::format("[{0}] heartbeat session={1}", m_peer, session));
            if (session == 0) return;
        }
        if (m_server.m_badBody) {
            Answer({0x00, 0x01, 0xFF});  // a raw-run marker without its count: does not unpack
            return;
        }
        Answer(FrameOf(answer));
    }

    // A request in the game's own schema: logged with its fields, answered from the answers.
    void HandleOwnRequest(const std::shared_ptr<SpProtocol>& protocol, int32_t type, int32_t session,
                          SpStream& message) {
        Schemas& sc = m_server.m_impl->schemas;
        SpObjectPtr value;
        if (protocol && protocol->Request && message.Tail() - message.Position() >= 2)
            value = sc.c2sTypes->Codec().Decode(protocol->Request.get(), &message);
        const bool empty = !HasFields(value.get());
        // The shell's own heartbeat is a header alone with its tag, which the game's schema may give to
        // a request of its own: one that carries no field reads as the heartbeat.
        if ((protocol && protocol->Name == "heartbeat") || (type == sc.heartbeatTag && empty)) {
            Heartbeat(session);
            return;
        }
        if (!protocol) {
            m_server.Log(fmt::format("[{0}] request of unknown type {1} session={2}", m_peer, type, session));
            return;
        }
        ++m_server.m_requests;
        const bool quiet = m_server.messagesQuiet();
        if (!quiet)
            m_server.Log(fmt::format("[{0}] {1} session={2} {3}", m_peer, protocol->Name, session,
                                     value ? SprotoJson::DumpJson(SprotoJson::ToJson(value.get())) : "{}"));
        if (session == 0 || !protocol->Response) return;
        SpObjectPtr response;
        const DevAnswers::Answers& answers = m_server.m_impl->answers;
        if (auto it = answers.find(protocol->Name); it != answers.end()) {
            response = DevAnswers::Fill(*it->second, value.get());
        } else if (const SpObject* what = value ? value->Find("what") : nullptr;
                   protocol->Name == "sayhello" && what && what->AsString()) {
            ++m_server.m_sayhello;
            response = std::make_shared<SpObject>(ArgType::Table, std::initializer_list<SpArg>{});
            response->Insert("error_code", 0);
            response->Insert("msg", *what->AsString());
        } else {
            if (!quiet)
                m_server.Log(fmt::format("[{0}] {1}: the answers name no answer; an empty response sent",
                                         m_peer, protocol->Name));
            response = std::make_shared<SpObject>(ArgType::Table, std::initializer_list<SpArg>{});
        }
        SpStream answer(64);
        SpObject header;
        header.Insert("session", session);
        sc.c2sTypes->Codec().Encode(sc.header.get(), &header, &answer);
        if (!sc.c2sTypes->Codec().Encode(protocol->Response.get(), response.get(), &answer)) {
            m_server.Log(fmt::format("[{0}] {1}: the answer does not encode as {2}", m_peer, protocol->Name,
                                     protocol->Response->Name));
            return;
        }
        Reply(answer);
    }

    void Heartbeat(int32_t session) {
        ++m_server.m_heartbeats;
        if (!m_server.messagesQuiet())
            m_server.Log(fmt::format("[{0}] heartbeat session={1}", m_peer, session));
        if (session == 0) return;
        Schemas& sc = m_server.m_impl->schemas;
        SpStream answer(16);
        SpObject header;
        header.Insert("session", session);
        sc.c2sTypes->Codec().Encode(sc.header.get(), &header, &answer);
        Reply(answer);
    }

    void Reply(SpStream& answer) {
        if (m_server.m_badBody) {
            Answer({0x00, 0x01, 0xFF});  // a raw-run marker without its count: does not unpack
            return;
        }
        Answer(FrameOf(answer));
    }

    void Answer(std::vector<uint8_t> frame) {
        if (m_server.m_answerTwice) Deliver(frame);
        Deliver(std::move(frame));
    }

    void Deliver(std::vector<uint8_t> frame) {
        const int delay = m_server.m_delayMs;
        if (delay <= 0) {
            Emit(std::move(frame));
            return;
        }
        m_server.m_impl->io.PostAfter(std::chrono::milliseconds(delay),
                                      [self = shared_from_this(), frame = std::move(frame)]() mutable {
                                          self->Emit(std::move(frame));
                                      });
    }

    // Chooses how a frame reaches the queue. Batching is tested first, so when both options are
    // set a full batch is queued as one piece and not byte by byte.
    void Emit(std::vector<uint8_t> frame) {
        if (m_closed) return;
        const int coalesce = m_server.m_coalesceFrames;
        if (coalesce > 1) {
            m_batch.insert(m_batch.end(), frame.begin(), frame.end());
            // With a setting of 3, two frames wait here and the third sends them all as one
            // buffer. An incomplete batch keeps waiting until further frames fill it.
            if (++m_batchCount < coalesce) return;
            m_batchCount = 0;
            Enqueue(std::exchange(m_batch, {}));
            return;
        }
        if (m_server.m_splitWrites) {
            // Each byte becomes a queue entry of its own and WriteNext does not merge entries in
            // this mode, so a frame of 5 bytes takes 5 sends.
            for (uint8_t b : frame)
                m_out.push_back({b});
            WriteNext();
            return;
        }
        Enqueue(std::move(frame));
    }

    void Enqueue(std::vector<uint8_t> bytes) {
        m_out.push_back(std::move(bytes));
        WriteNext();
    }

    // Starts a send unless one is running; its completion calls this again until the queue is
    // empty. This keeps the bytes in order.
    void WriteNext() {
        if (m_writing || m_out.empty() || m_closed) return;
        m_writing = true;
        // The send reads from m_current until it completes, so the buffer must not change before
        // then. Bytes arriving meanwhile wait in m_out.
        m_current = std::move(m_out.front());
        m_out.pop_front();
        if (!m_server.m_splitWrites) {
            // Everything waiting goes out in one write.
            while (!m_out.empty()) {
                m_current.insert(m_current.end(), m_out.front().begin(), m_out.front().end());
                m_out.pop_front();
            }
        }
        m_socket->AsyncSend(m_current.data(), m_current.size(),
                            [self = shared_from_this()](std::error_code ec, std::size_t) {
                                self->m_writing = false;
                                if (ec) {
                                    // Closing also stops the queue, as WriteNext sends nothing for
                                    // a closed session.
                                    self->Close();
                                    return;
                                }
                                self->WriteNext();
                            });
    }

    DevGameServer& m_server;
    std::unique_ptr<Engine::TcpSocket> m_socket;
    std::string m_peer;
    std::array<uint8_t, 16384> m_buf{};
    std::vector<uint8_t> m_in;
    std::deque<std::vector<uint8_t>> m_out;
    std::vector<uint8_t> m_current;
    std::vector<uint8_t> m_batch;
    int m_batchCount = 0;
    int m_framesHere = 0;
    bool m_writing = false;
    bool m_parked = false;
    // Atomic because openClients reads it on the caller's thread while the session may be closing
    // on the I/O service.
    std::atomic<bool> m_closed{false};
};

// Drops closed sessions from the list and returns a copy of the rest, so the lock is held just for
// that moment.
std::vector<std::shared_ptr<DevGameServer::Session>> DevGameServer::Impl::Live() {
    std::lock_guard guard(sessionsLock);
    std::erase_if(sessions, [](const std::shared_ptr<Session>& s) { return s->closed(); });
    return sessions;
}

void DevGameServer::Impl::Accept() {
    listener.AsyncAccept([this](std::error_code ec, std::unique_ptr<Engine::TcpSocket> socket) {
        // Returning without another Accept ends the chain of accepts.
        if (ec) return;  // closed
        auto session = std::make_shared<Session>(server, std::move(socket));
        {
            std::lock_guard guard(sessionsLock);
            // Clearing out here as well keeps the list from growing when clients come and go
            // without any push or close call.
            std::erase_if(sessions, [](const std::shared_ptr<Session>& s) { return s->closed(); });
            sessions.push_back(session);
        }
        // Counted once registered: whoever sees the count grow can push to the new client.
        ++server.m_connections;
        session->Start();
        // Each accept takes one client, so the next has to be requested here.
        Accept();
    });
}

DevGameServer::DevGameServer(Options options, LogFn log)
    : m_splitWrites(options.splitWrites),
      m_coalesceFrames(options.coalesceFrames),
      m_closeAfterFrames(options.closeAfterFrames),
      m_stopReading(options.stopReading),
      m_oversizedOnConnect(options.oversizedOnConnect),
      m_badBody(options.badBody),
      m_delayMs(static_cast<int>(options.delay.count())),
      m_answerTwice(options.answerTwice),
      m_messagesQuiet(options.quiet),
      m_keepLines(options.keepLines),
      m_log(std::move(log)) {
    m_impl = std::make_unique<Impl>(*this, std::move(options.schema), std::move(options.answers));
    m_impl->listener.Listen(options.host, options.port);
    m_port = m_impl->listener.port();
    m_impl->io.Post([this] { m_impl->Accept(); });
}

// The order matters: the closing job and the completions it causes use m_impl and this server, so
// the service is drained before the implementation is destroyed.
DevGameServer::~DevGameServer() {
    m_impl->io.Post([this] {
        m_impl->listener.Close();
        m_impl->EachSession([](Session& s) { s.Close(); });
    });
    m_impl->io.Drain();
    m_impl.reset();
}

void DevGameServer::Log(const std::string& line) {
    if (m_quiet) return;
    if (m_keepLines > 0) {
        std::lock_guard guard(m_linesLock);
        if (m_lines.size() >= m_keepLines) m_lines.pop_front();
        m_lines.push_back(line);
    }
    if (m_log) m_log(line);
}

std::vector<std::string> DevGameServer::lines() const {
    std::lock_guard guard(m_linesLock);
    return {m_lines.begin(), m_lines.end()};
}

// Polls the condition every 2 ms on the calling thread. The condition is tested once more at the
// deadline, so a change during the last sleep still counts, and a zero time-out still tests it.
bool DevGameServer::WaitFor(const std::function<bool()>& cond, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= deadline) return cond();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

int DevGameServer::openClients() const {
    int count = 0;
    std::lock_guard guard(m_impl->sessionsLock);
    // Closed sessions can stay listed until the next clean-up, so they are skipped here and not
    // counted by the list's size.
    for (auto& s : m_impl->sessions)
        if (!s->closed()) ++count;
    return count;
}

void DevGameServer::SetStopReading(bool on) {
    // The flag changes before the job is posted; otherwise Resume would call Read, find the flag
    // still set and park again. Switching it on needs no job, since each session notices at its
    // next Read.
    m_stopReading = on;
    if (!on) m_impl->io.Post([this] { m_impl->EachSession([](Session& s) { s.Resume(); }); });
}

void DevGameServer::PushHeartbeat() {
    m_impl->io.Post([this] {
        Schemas& sc = m_impl->schemas;
        std::shared_ptr<SpProtocol> heartbeat = sc.s2cTypes->GetProtocolByName("heartbeat");
        SpObject header;
        // The header carries a type and no session, so the push does not ask for an answer.
        header.Insert("type", heartbeat->Tag);
        SpStream encoded(16);
        sc.s2cTypes->Codec().Encode(sc.pushHeader.get(), &header, &encoded);
        // The frame is built once, and each session gets its own copy to queue.
        std::vector<uint8_t> frame = FrameOf(encoded);
        m_impl->EachSession([&](Session& s) {
            Log("push heartbeat");
            s.Push(frame);
        });
    });
}

// The bytes go out as given, without a length prefix being added, so the caller supplies any
// framing.
void DevGameServer::PushRaw(std::vector<uint8_t> bytes) {
    m_impl->io.Post(
        [this, bytes = std::move(bytes)] { m_impl->EachSession([&](Session& s) { s.Push(bytes); }); });
}

void DevGameServer::PushOversized(int bodyLength) {
    m_impl->io.Post(
        [this, bodyLength] { m_impl->EachSession([&](Session& s) { s.Oversized(bodyLength); }); });
}

// The listener stays open, so clients can connect again afterwards.
void DevGameServer::CloseClients() {
    m_impl->io.Post([this] { m_impl->EachSession([](Session& s) { s.Close(); }); });
    m_impl->io.Drain();
}

// Builds the frame a client would send: header and request are encoded one after the other into
// one stream, the order in which HandleFrame and HandleRequest read them. It imports its own
// schemas and so touches no state of a running server.
std::vector<uint8_t> DevGameServer::SayHelloFrame(const std::string& what, int32_t session) {
    Schemas sc;
    std::shared_ptr<SpProtocol> protocol = sc.c2sTypes->GetProtocolByName("sayhello");
    SpObject header;
    header.Insert("type", protocol->Tag);
    // Session 0 is expressed by leaving the field out, which the server reads back as 0 and
    // therefore does not answer.
    if (session != 0) header.Insert("session", session);
    SpStream encoded(64);
    sc.c2sTypes->Codec().Encode(sc.header.get(), &header, &encoded);
    SpObject request;
    request.Insert("what", what);
    sc.c2sTypes->Codec().Encode(protocol->Request.get(), &request, &encoded);
    return FrameOf(encoded);
}
