#pragma once

#include <stdexcept>

#include "engine/core/Errors.h"

// A failure of the connection's own making (not initialised, a frame that does not fit its prefix or
// the receive buffer).
class NetError : public Engine::Error {
public:
    explicit NetError(const std::string& message) : Engine::Error("net", message) {}
};
