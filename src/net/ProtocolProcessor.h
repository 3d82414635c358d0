#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/ProtoCallback.h"
#include "sproto/SpRpcResult.h"

// The native message handler: callbacks per protocol name, for the server's own requests and for
// the responses to the client's requests. The callback maps are process-wide and used on the main
// thread only.
class ProtocolProcessor {
public:
    using CallbackList = std::vector<ProtoCallback>;
    using CallbackMap = std::map<std::string, CallbackList, std::less<>>;

    // Replaces both maps with new empty ones: every callback registered before is gone.
    ProtocolProcessor();

    // The OnRecvData entry point.
    void onRecvData(const std::shared_ptr<SpRpcResult>& result);

    // Request selects the map of server requests, any other value the map of responses. Both throw
    // std::logic_error before the first processor exists.
    static void AddCallback(SpRpcOp operation, const std::string& protocolName,
                            const ProtoCallback& callback);
    static void RemoveCallback(SpRpcOp operation, const std::string& protocolName,
                               const ProtoCallback& callback);
    // The registered list, or nullptr (tests, diagnostics).
    static const CallbackList* Callbacks(SpRpcOp operation, const std::string& protocolName);
    // Forgets both maps (tests).
    static void ResetForTests();

private:
    static void invokeCallback(CallbackMap& callbacks, const std::string& protocolName,
                               const SpObjectPtr& arg, int32_t session);
    static std::shared_ptr<CallbackMap> Select(SpRpcOp operation);

    // Shared, so a callback that re-initialises the processor does not pull the map from under the call.
    static inline std::shared_ptr<CallbackMap> s_onSvrRequestCallback;
    static inline std::shared_ptr<CallbackMap> s_onSvrResponseCallback;
};
