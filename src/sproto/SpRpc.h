#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <istream>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "sproto/SpObject.h"
#include "sproto/SpRpcResult.h"
#include "sproto/SpSchemaDialect.h"
#include "sproto/SpStream.h"
#include "sproto/SpTypeManager.h"

// The request envelope: every message is one packed stream holding a package header record
// ("type" = protocol tag for requests, "session") followed by the message record. The host schema
// holds the header type and the protocols the server sends; the attached schema holds the protocols
// the client sends. The session table is guarded by one lock: any thread may send while the main
// thread dispatches.
class SpRpc {
public:
    // Sessions of server requests remembered for an answer; past this many the oldest are forgotten.
    static constexpr std::size_t kMaxServerSessions = 4096;

    // Asked with the unpacked message before its record is decoded; false means the Lua side took it.
    using RequestHook = std::function<bool(SpStream& stream, int32_t type)>;
    using ResponseHook = std::function<bool(SpStream& stream, const SpProtocol* protocol, int32_t session)>;

    SpRpc(std::shared_ptr<SpTypeManager> host, std::shared_ptr<SpType> headerType);

    // nullptr when the schema has no type of that name; bad schema text raises SpSchemaError.
    static std::shared_ptr<SpRpc> Create(std::string_view text, std::string_view packageName,
                                         SpSchemaDialect dialect = SpSchemaDialect::Base);
    static std::shared_ptr<SpRpc> Create(std::istream& stream, std::string_view packageName);
    static std::shared_ptr<SpRpc> Create(std::shared_ptr<SpTypeManager> manager,
                                         std::string_view packageName);

    void Attach(std::string_view text, SpSchemaDialect dialect = SpSchemaDialect::Base);
    void Attach(std::shared_ptr<SpTypeManager> manager);

    // The unpacked message, positioned after it; nullptr when it cannot be built.
    std::shared_ptr<SpStream> EncodeRequest(std::string_view protocolName, const SpObject* value,
                                            int32_t session);
    // Appends the packed message at the output's position; raises SpRpcError when it cannot be built.
    bool Request(std::string_view protocolName, const SpObject* value, int32_t session, SpStream* output);
    std::shared_ptr<SpStream> Request(std::string_view protocolName, const SpObject* value = nullptr,
                                      int32_t session = 0);
    // The packed answer to a server request, positioned at 0.
    std::shared_ptr<SpStream> Response(int32_t session, const SpObject* value);
    // Reads one packed message. Raises SpRpcError when it does not unpack or its header does not
    // decode; nullptr for an unknown protocol or session.
    std::shared_ptr<SpRpcResult> Dispatch(SpStream* stream);
    void AddSession(int32_t session, std::shared_ptr<SpProtocol> protocol, int32_t protocolTag);

    const std::shared_ptr<SpTypeManager>& hostTypeManager() const { return mHostTypeManager; }
    const std::shared_ptr<SpTypeManager>& attachTypeManager() const { return mAttachTypeManager; }
    const std::shared_ptr<SpType>& headerType() const { return mHeaderType; }
    // The protocol remembered for a session, and whether there is an entry (tests, diagnostics).
    bool HasSession(int32_t session) const;
    std::shared_ptr<SpProtocol> SessionProtocol(int32_t session) const;

    // Messages Dispatch refused so far because nothing here knows them (an unknown protocol tag, an
    // unknown session); the connection counts them as bad input.
    std::uint64_t refusedCount() const { return mRefused.load(std::memory_order_relaxed); }

    // The Lua network bridge's hooks; unset hooks answer true.
    RequestHook OnRequestData;
    ResponseHook OnResponseData;

private:
    // EncodeRequest into the given (empty) stream; false when it cannot be built.
    bool EncodeRequestInto(std::string_view protocolName, const SpObject* value, int32_t session,
                           SpStream& stream);

    std::shared_ptr<SpTypeManager> mHostTypeManager;
    std::shared_ptr<SpTypeManager> mAttachTypeManager;
    std::shared_ptr<SpType> mHeaderType;
    mutable std::mutex mSessionLock;
    std::unordered_map<int32_t, std::shared_ptr<SpProtocol>> mSessions;
    std::atomic<std::uint64_t> mRefused{0};
    // The server requests' sessions in mSessions, oldest first (an answer does not remove them).
    std::deque<std::pair<int32_t, const SpProtocol*>> mServerSessions;
};
