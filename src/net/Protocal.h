#pragma once

#include <cstdint>

namespace Hollin {

// Message numbers of the scripts' own vocabulary for connection events; the shell never sends them.
class Protocal {
public:
    static constexpr int32_t Connect = 101;
    static constexpr int32_t Exception = 102;
    static constexpr int32_t Disconnect = 103;
};

}  // namespace Hollin
