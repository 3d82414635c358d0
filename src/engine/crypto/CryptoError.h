#pragma once

#include <stdexcept>

#include "engine/core/Errors.h"

namespace Engine {

// Every failure of the crypto module: a key of the wrong size, bytes that are no valid cipher text
// (length or padding), a cipher the library does not offer, a failing random source.
class CryptoError : public Engine::Error {
public:
    explicit CryptoError(const std::string& message) : Engine::Error("crypto", message) {}
};

namespace Crypto {
// The same class under the module's own namespace: a catch of either name catches every crypto error.
using CryptoError = Engine::CryptoError;
}  // namespace Crypto

}  // namespace Engine
