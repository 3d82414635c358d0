/*
 * Builds and reads messages made of a header record and an optional body record, packed as one.
 * EncodeRequestInto writes a request and remembers its protocol under the session number; Dispatch
 * unpacks a message, reads the header and treats it as a request when it has a "type", else as the
 * response to a known session. The host types describe the header, incoming requests and the
 * answers to them; the attached types describe outgoing requests and their responses. mSessions
 * holds sessions of both directions and is used under mSessionLock, which is not held while hooks
 * run or records are encoded or decoded.
 */
#include "sproto/SpRpc.h"

#include <fmt/format.h>

#include <array>
#include <cstddef>

#include "runtime/GameLogger.h"
#include "sproto/SpCodec.h"
#include "sproto/SpPacker.h"
#include "sproto/SpStreamCache.h"

namespace {

// The message record after the header; a message that ends with its header (a record needs at
// least its 2-byte count) has none.
SpObjectPtr DecodeBody(SpTypeManager& manager, const SpType* type, SpStream& stream) {
    // The stream must stand right after the header, since what remains up to the tail decides
    // whether there is a body.
    if (stream.Tail() - stream.Position() < 2) return nullptr;
    return manager.Codec().Decode(type, &stream);
}

// The buffer a message is unpacked into while it is dispatched: this thread's own, one per nesting
// level (a hook may dispatch again before its message is done), and past those one of the shared pool.
class UnpackBuffer {
public:
    static constexpr int kLevels = 4;

    // The first four levels use this thread's own streams, made on first use and reset each time;
    // a fifth nested dispatch takes one from the pool.
    UnpackBuffer() {
        if (t_depth < kLevels) {
            std::unique_ptr<SpStream>& level = t_levels[static_cast<std::size_t>(t_depth)];
            if (!level) level = std::make_unique<SpStream>(SpStream::DEFAULT_SIZE);
            mStream = level.get();
            mStream->Reset();
        } else {
            mShared = SpStreamCache::Get();
            mStream = mShared.get();
        }
        // Raised last: if making a stream throws, the destructor does not run and the depth must
        // still be the old one.
        ++t_depth;
    }
    // Also runs when Dispatch throws, which keeps the depth right. After this the next dispatch
    // may reuse the stream, so a hook must not hold on to it.
    ~UnpackBuffer() {
        --t_depth;
        if (mShared) SpStreamCache::Collect(std::move(mShared));
    }
    // A copy would lower the depth a second time.
    UnpackBuffer(const UnpackBuffer&) = delete;
    UnpackBuffer& operator=(const UnpackBuffer&) = delete;

    SpStream& stream() { return *mStream; }

private:
    static thread_local int t_depth;
    static thread_local std::array<std::unique_ptr<SpStream>, kLevels> t_levels;
    SpStream* mStream = nullptr;
    std::shared_ptr<SpStream> mShared;
};

thread_local int UnpackBuffer::t_depth = 0;
thread_local std::array<std::unique_ptr<SpStream>, UnpackBuffer::kLevels> UnpackBuffer::t_levels;

}  // namespace

SpRpc::SpRpc(std::shared_ptr<SpTypeManager> host, std::shared_ptr<SpType> headerType)
    : mHostTypeManager(std::move(host)), mHeaderType(std::move(headerType)) {}

std::shared_ptr<SpRpc> SpRpc::Create(std::string_view text, std::string_view packageName,
                                     SpSchemaDialect dialect) {
    return Create(SpTypeManager::Import(text, dialect), packageName);
}

std::shared_ptr<SpRpc> SpRpc::Create(std::istream& stream, std::string_view packageName) {
    return Create(SpTypeManager::Import(stream), packageName);
}

// packageName is looked up as a type: the type of that name describes the header of the messages.
// Without a manager or that type the answer is nullptr.
std::shared_ptr<SpRpc> SpRpc::Create(std::shared_ptr<SpTypeManager> manager, std::string_view packageName) {
    if (!manager) return nullptr;
    std::shared_ptr<SpType> header = manager->GetType(packageName);
    if (!header) return nullptr;
    return std::make_shared<SpRpc>(std::move(manager), std::move(header));
}

void SpRpc::Attach(std::string_view text, SpSchemaDialect dialect) {
    mAttachTypeManager = SpTypeManager::Import(text, dialect);
}

// Until types are attached, requests cannot be encoded and the bodies of responses are not
// decoded.
void SpRpc::Attach(std::shared_ptr<SpTypeManager> manager) {
    mAttachTypeManager = std::move(manager);
}

// On false the stream may already hold a header without its body, so the callers do not use its
// content. A null value gives a message with the header alone.
bool SpRpc::EncodeRequestInto(std::string_view protocolName, const SpObject* value, int32_t session,
                              SpStream& stream) {
    if (!mAttachTypeManager || !mHostTypeManager || !mHeaderType) return false;
    std::shared_ptr<SpProtocol> protocol = mAttachTypeManager->GetProtocolByName(protocolName);
    if (!protocol) return false;
    // The header's two forms, built once per thread; each request only changes their numbers.
    struct Headers {
        // Both header forms hold this same object, so setting the number once changes both.
        SpObjectPtr type = std::make_shared<SpObject>(int32_t{0});
        SpObjectPtr session = std::make_shared<SpObject>(int32_t{0});
        SpObject withSession, withoutSession;
        Headers() {
            withSession.Insert("type", type);
            withSession.Insert("session", session);
            withoutSession.Insert("type", type);
        }
    };
    thread_local Headers headers;
    headers.type->SetValue(SpValue(protocol->Tag));
    headers.session->SetValue(SpValue(session));
    // Session 0 means that no answer is expected: the field is left out, and Dispatch reads a
    // missing session as 0.
    const SpObject& header = session != 0 ? headers.withSession : headers.withoutSession;
    if (!mHostTypeManager->Codec().Encode(mHeaderType.get(), &header, &stream)) return false;
    if (value && !mAttachTypeManager->Codec().Encode(protocol->Request.get(), value, &stream)) return false;
    // Remembered only after both records are encoded, yet before the caller can send the message,
    // so a quick response finds its session. Using a number again replaces its entry.
    if (session != 0) {
        std::lock_guard guard(mSessionLock);
        mSessions[session] = protocol;
    }
    return true;
}

std::shared_ptr<SpStream> SpRpc::EncodeRequest(std::string_view protocolName, const SpObject* value,
                                               int32_t session) {
    auto stream = std::make_shared<SpStream>(SpStream::DEFAULT_SIZE);
    return EncodeRequestInto(protocolName, value, session, *stream) ? stream : nullptr;
}

namespace {

// The unpacked form of a request on its way to being packed: one per thread, kept at the size it grew
// to (the codec never calls out, so a thread is never inside two requests at once).
SpStream& Scratch() {
    thread_local SpStream stream(SpStream::DEFAULT_SIZE);
    // Drops what the last request left, including a partial one that failed. The reference is good
    // until the next call on the same thread.
    stream.Reset();
    return stream;
}

}  // namespace

bool SpRpc::Request(std::string_view protocolName, const SpObject* value, int32_t session, SpStream* output) {
    SpStream& encoded = Scratch();
    // A failure throws before anything is written to the output.
    if (!EncodeRequestInto(protocolName, value, session, encoded))
        throw SpRpcError(fmt::format("SpRpc Request Error: cannot encode protocol {0}", protocolName));
    encoded.Position(encoded.Offset());
    return SpPacker::Pack(&encoded, output);
}

std::shared_ptr<SpStream> SpRpc::Request(std::string_view protocolName, const SpObject* value,
                                         int32_t session) {
    SpStream& encoded = Scratch();
    if (!EncodeRequestInto(protocolName, value, session, encoded))
        throw SpRpcError(fmt::format("SpRpc Request Error: cannot encode protocol {0}", protocolName));
    encoded.Position(encoded.Offset());
    return SpPacker::Pack(&encoded);
}

// The header has no "type", which is how Dispatch tells a response from a request. With an unknown
// session or no value the message is the header alone. The session's entry stays in the table.
std::shared_ptr<SpStream> SpRpc::Response(int32_t session, const SpObject* value) {
    SpObject header;
    header.Insert("session", session);
    auto encoded = std::make_shared<SpStream>(SpStream::DEFAULT_SIZE);
    mHostTypeManager->Codec().Encode(mHeaderType.get(), &header, encoded.get());
    if (session != 0) {
        std::shared_ptr<SpProtocol> protocol;
        bool known = false;
        {
            // The protocol is copied under the lock, so the encoding can run without it and an
            // erased session cannot take the protocol away meanwhile.
            std::lock_guard guard(mSessionLock);
            auto it = mSessions.find(session);
            if (it != mSessions.end()) {
                known = true;
                protocol = it->second;
            }
        }
        // AddSession can store a session whose protocol is null, so being known is not enough.
        if (known && protocol && value) {
            // A value that does not encode leaves no partial record behind the header.
            const int mark = encoded->Position();
            if (!mHostTypeManager->Codec().Encode(protocol->Response.get(), value, encoded.get())) {
                encoded->Position(mark);
                encoded->CutTailToPosition();
            }
        }
    }
    auto packed = std::make_shared<SpStream>(SpStream::DEFAULT_SIZE);
    SpPacker::Pack(encoded.get(), packed.get());
    packed->Position(0);
    return packed;
}

// Answers nullptr for a null stream, for a request that its hook declines, and for an unknown
// message type or session; a message that does not unpack or whose header does not decode throws
// SpRpcError.
std::shared_ptr<SpRpcResult> SpRpc::Dispatch(SpStream* stream) {
    if (!stream) return nullptr;
    UnpackBuffer buffer;
    SpStream* unpacked = &buffer.stream();
    if (!SpPacker::Unpack(stream, unpacked))
        throw SpRpcError("SpRpc Dispatch Error: the message does not unpack");
    unpacked->Position(unpacked->Offset());
    SpObjectPtr header;
    // Only the header is covered: an exception from decoding a body reaches the caller as it is.
    try {
        header = mHostTypeManager->Codec().Decode(mHeaderType.get(), unpacked);
    } catch (const SpStreamError& e) {
        throw SpRpcError(fmt::format("SpRpc Dispatch Error: the header does not decode: {0}", e.what()));
    }
    if (!header) throw SpRpcError("SpRpc Dispatch Error: the header does not decode");

    SpObjectPtr sessionValue = (*header)["session"];
    const int32_t session = sessionValue ? sessionValue->AsInt() : 0;
    // The hooks may read on in the stream, so the position is put back to this before the body is
    // decoded.
    const int bodyAt = unpacked->Position();

    if (SpObjectPtr typeValue = (*header)["type"]) {
        const int32_t type = typeValue->AsInt();
        // A hook that answers false ends the dispatch: no session is remembered and the message is
        // not counted as refused.
        if (OnRequestData && !OnRequestData(*unpacked, type)) {
            return nullptr;
        }
        unpacked->Position(bodyAt);
        std::shared_ptr<SpProtocol> protocol = mHostTypeManager->GetProtocolByTag(type);
        if (!protocol) {
            ++mRefused;
            GameLogger::LogRepeatableError(fmt::format("not find sproto message id, {0}", type));
            return nullptr;
        }
        SpObjectPtr value;
        if (protocol->Request) value = DecodeBody(*mHostTypeManager, protocol->Request.get(), *unpacked);
        if (session != 0) {
            // Response looks the protocol up here when the request is answered.
            std::lock_guard guard(mSessionLock);
            mSessions[session] = protocol;
            // A server may send requests that nobody answers without end: only the newest are kept.
            mServerSessions.emplace_back(session, protocol.get());
            // One entry comes in and at most one goes out, so the queue is back within its limit
            // after each request.
            if (mServerSessions.size() > kMaxServerSessions) {
                const auto [oldest, oldProtocol] = mServerSessions.front();
                mServerSessions.pop_front();
                auto it = mSessions.find(oldest);
                // The number may have been taken by another protocol since, and that newer entry
                // must stay. The stored pointer is only compared, not followed.
                if (it != mSessions.end() && it->second.get() == oldProtocol) mSessions.erase(it);
            }
        }
        return std::make_shared<SpRpcResult>(session, protocol, SpRpcOp::Request, std::move(value));
    }

    std::shared_ptr<SpProtocol> protocol;
    {
        // The lock ends before the hook is called, so the hook can use methods that take it, such
        // as HasSession.
        std::lock_guard guard(mSessionLock);
        if (auto it = mSessions.find(session); it != mSessions.end()) protocol = it->second;
    }
    // The protocol passed to the hook is null when the session is unknown.
    const bool decodeHere = !OnResponseData || OnResponseData(*unpacked, protocol.get(), session);
    unpacked->Position(bodyAt);
    {
        std::lock_guard guard(mSessionLock);
        // Erased after the hook, which can therefore still look the session up, and whether or not
        // the body is decoded here. The local pointer keeps the protocol for the rest of the
        // function.
        mSessions.erase(session);
    }
    // The hook has dealt with the body, so the result carries no value and is marked as processed.
    // Its protocol may be null, as this comes before the check for unknown sessions.
    if (!decodeHere) {
        auto result = std::make_shared<SpRpcResult>(session, protocol, SpRpcOp::Response, nullptr);
        result->bProcess = true;
        return result;
    }
    if (!protocol) {
        ++mRefused;
        GameLogger::LogRepeatableError(fmt::format("not contain session: {0}", session));
        return nullptr;
    }
    // The session is valid but its body cannot be read, so the result comes without a value.
    if (!protocol->Response || !mAttachTypeManager) {
        return std::make_shared<SpRpcResult>(session, protocol, SpRpcOp::Response, nullptr);
    }
    SpObjectPtr value = DecodeBody(*mAttachTypeManager, protocol->Response.get(), *unpacked);
    return std::make_shared<SpRpcResult>(session, protocol, SpRpcOp::Response, std::move(value));
}

// The tag matters only when no protocol is given. If it matches none, the session is stored with a
// null protocol: HasSession answers true, but Dispatch refuses the response unless the hook takes
// it.
void SpRpc::AddSession(int32_t session, std::shared_ptr<SpProtocol> protocol, int32_t protocolTag) {
    if (session == 0) return;
    if (!protocol && mAttachTypeManager) protocol = mAttachTypeManager->GetProtocolByTag(protocolTag);
    std::lock_guard guard(mSessionLock);
    mSessions[session] = std::move(protocol);
}

bool SpRpc::HasSession(int32_t session) const {
    std::lock_guard guard(mSessionLock);
    return mSessions.contains(session);
}

// nullptr means either an unknown session or one stored without a protocol; HasSession tells them
// apart.
std::shared_ptr<SpProtocol> SpRpc::SessionProtocol(int32_t session) const {
    std::lock_guard guard(mSessionLock);
    auto it = mSessions.find(session);
    return it == mSessions.end() ? nullptr : it->second;
}
