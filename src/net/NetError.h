#pragma once

#include <stdexcept>

// A failure of the connection's own making (not initialised, a frame that does not fit its prefix or
// the receive buffer).
class NetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
