#pragma once

namespace Hollin {

// Where a game registers native handlers for its messages before the scripts start; the shell's own
// messages need none.
class NetworkMsgEventRegister {
public:
    static void RegistNetworkMsgEvent() {}
};

}  // namespace Hollin
