#pragma once

#include <stdexcept>

namespace Engine {

// Every failure of the crypto module: a key of the wrong size, bytes that are no valid cipher text
// (length or padding), a cipher the library does not offer, a failing random source.
class CryptoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace Crypto {
// The same class under the module's own namespace: a catch of either name catches every crypto error.
using CryptoError = Engine::CryptoError;
}  // namespace Crypto

}  // namespace Engine
