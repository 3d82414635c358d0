#include "net/NetState.h"

const char* NetStateName(NetState state) {
    switch (state) {
        case NetState::ConnectStart:
            return "ConnectStart";
        case NetState::ConnectSuccess:
            return "ConnectSuccess";
        case NetState::ConnectFail:
            return "ConnectFail";
        case NetState::Disconnect:
            return "Disconnect";
        case NetState::ResendStart:
            return "ResendStart";
        case NetState::ResendSuccess:
            return "ResendSuccess";
        case NetState::ResendFail:
            return "ResendFail";
        case NetState::Error:
            return "Error";
    }
    return "Unknown";
}
