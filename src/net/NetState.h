#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The connection's state; the numbers are what the scripts see.
enum class NetState : int32_t {
    ConnectStart = 0,
    ConnectSuccess = 1,
    ConnectFail = 2,
    Disconnect = 3,
    ResendStart = 4,
    ResendSuccess = 5,
    ResendFail = 6,
    Error = 7,
};

const char* NetStateName(NetState state);

// One state notification waiting for the main thread. Only a failed receive carries a text.
struct NetStateParam {
    NetState netstate = NetState::Disconnect;
    std::optional<std::string> param;
};

// Told of every state change, on the main thread, one change per frame.
class INetStateListener {
public:
    virtual ~INetStateListener() = default;
    virtual void OnNetStateChanged(NetState state, const std::optional<std::string>& param) = 0;
};
