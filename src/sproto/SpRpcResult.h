#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/EnumNames.h"
#include "sproto/SpObject.h"
#include "sproto/SpProtocol.h"

enum class SpRpcOp : int32_t { Request = 0, Response = 1, Unknown = 2 };

inline const char* SpRpcOpName(SpRpcOp op) {
    static constexpr Engine::EnumName<SpRpcOp> kNames[] = {
        {SpRpcOp::Request, "Request"}, {SpRpcOp::Response, "Response"}, {SpRpcOp::Unknown, "Unknown"}};
    return Engine::NameOf(kNames, op);
}

// One received message.
class SpRpcResult {
public:
    SpRpcResult() = default;
    SpRpcResult(int32_t session, std::shared_ptr<SpProtocol> protocol, SpRpcOp op, SpObjectPtr arg)
        : Session(session), Protocol(std::move(protocol)), Op(op), Arg(std::move(arg)) {}

    int32_t Session = 0;
    std::shared_ptr<SpProtocol> Protocol;
    SpRpcOp Op = SpRpcOp::Unknown;
    // The decoded message record; nullptr when the protocol has no such type, when decoding failed or
    // when the Lua bridge took the message.
    SpObjectPtr Arg;
    // The Lua network bridge has handled the message already.
    bool bProcess = false;
};
