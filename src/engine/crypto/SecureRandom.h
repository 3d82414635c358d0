#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Engine {

// Bytes from the operating system's cryptographically secure generator (through OpenSSL).
class SecureRandom {
public:
    // Throws CryptoError when the generator fails.
    static std::vector<std::uint8_t> Bytes(std::size_t count);
};

}  // namespace Engine
