/*
 * Delivers each decoded message to the native callbacks listed under its protocol name. onRecvData
 * picks the request or the response map by the result's Op, and invokeCallback runs the list found
 * there from front to back. What a callback throws ends in onRecvData as a log entry. The maps are
 * static, so a processor must have been constructed before callbacks are added or removed.
 */
#include "net/ProtocolProcessor.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "engine/core/Debug.h"
#include "engine/core/Services.h"
#include "runtime/GameLogger.h"

namespace {

// A callback that fails on every message of a flood fails as often: such repeats are collapsed.
void Report(const std::string& text) {
    // Asked once for both lines, so a refused repeat also skips gathering the stack trace.
    if (!GameLogger::AdmitRepeatable(text)) return;
    GameLogger::LogError(text);
    GameLogger::LogError("environment stackTrace: " + Engine::Debug::StackTrace());
}

}  // namespace

ProtocolProcessor::ProtocolProcessor() {
    // A function-local static, so the Keep call runs once however many processors are constructed.
    [[maybe_unused]] static const bool kept = Engine::Services::Keep(
        &s_onSvrRequestCallback, "ProtocolProcessor", &ProtocolProcessor::ResetForTests);
    s_onSvrRequestCallback = std::make_shared<CallbackMap>();
    s_onSvrResponseCallback = std::make_shared<CallbackMap>();
}

void ProtocolProcessor::onRecvData(const std::shared_ptr<SpRpcResult>& result) {
    try {
        if (!result) return;
        // Both branches yield a temporary string, which the reference keeps alive to the end of
        // the block; a result without a protocol is looked up under the empty name.
        const std::string& name = result->Protocol ? result->Protocol->Name : std::string();
        if (result->Op == SpRpcOp::Request) {
            invokeCallback(*Select(SpRpcOp::Request), name, result->Arg, result->Session);
        } else if (result->Op == SpRpcOp::Response) {
            invokeCallback(*Select(SpRpcOp::Response), name, result->Arg, result->Session);
        } else {
            GameLogger::LogError(std::string("onRecvData error,result.Op:") + SpRpcOpName(result->Op));
        }
    } catch (const std::exception& e) {
        Report(std::string("exception: ") + e.what());
    } catch (...) {
        Report("exception: unknown error");
    }
}

std::shared_ptr<ProtocolProcessor::CallbackMap> ProtocolProcessor::Select(SpRpcOp operation) {
    auto map = operation == SpRpcOp::Request ? s_onSvrRequestCallback : s_onSvrResponseCallback;
    if (!map) throw std::logic_error("ProtocolProcessor: no callback maps yet (ClientNet.Init creates them)");
    return map;
}

void ProtocolProcessor::AddCallback(SpRpcOp operation, const std::string& protocolName,
                                    const ProtoCallback& callback) {
    CallbackList& list = (*Select(operation))[protocolName];
    // The usual case, the same callback again for every request: it is the last one already.
    if (!list.empty() && list.back() == callback) {
        // Equality compares only target and routine, so the stored copy is still replaced: the new
        // one may carry a different function.
        list.back() = callback;
        return;
    }
    // Registering again moves a callback to the end: adding A to [A, B] gives [B, A].
    std::erase(list, callback);
    list.push_back(callback);
}

void ProtocolProcessor::RemoveCallback(SpRpcOp operation, const std::string& protocolName,
                                       const ProtoCallback& callback) {
    auto map = Select(operation);
    auto it = map->find(protocolName);
    if (it == map->end()) return;
    // The name stays in the map even when its list becomes empty, so Callbacks then answers an
    // empty list, not nullptr.
    std::erase(it->second, callback);
}

const ProtocolProcessor::CallbackList* ProtocolProcessor::Callbacks(SpRpcOp operation,
                                                                    const std::string& protocolName) {
    auto map = Select(operation);
    auto it = map->find(protocolName);
    return it == map->end() ? nullptr : &it->second;
}

void ProtocolProcessor::ResetForTests() {
    s_onSvrRequestCallback.reset();
    s_onSvrResponseCallback.reset();
}

void ProtocolProcessor::invokeCallback(CallbackMap& callbacks, const std::string& protocolName,
                                       const SpObjectPtr& arg, int32_t /*session*/) {
    auto it = callbacks.find(protocolName);
    if (it == callbacks.end()) return;
    // A copy, so callbacks may add or remove callbacks; the change applies from the next message. A
    // single callback, the usual case, is copied without a list.
    if (it->second.size() == 1) {
        const ProtoCallback only = it->second.front();
        if (only) only(protocolName, arg);
    } else {
        const CallbackList copy = it->second;
        for (const ProtoCallback& cb : copy) {
            if (cb) cb(protocolName, arg);
        }
    }
    // Empty callbacks are dropped only after the calls; a callback that throws skips this and the
    // callbacks behind it.
    auto again = callbacks.find(protocolName);
    if (again != callbacks.end()) std::erase_if(again->second, [](const ProtoCallback& cb) { return !cb; });
}
