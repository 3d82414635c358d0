#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include "engine/crypto/CryptoError.h"

namespace Engine {

// Single DES in ECB mode without padding (the caller pads to whole 8-byte blocks). OpenSSL keeps DES
// in its legacy provider, which is loaded on first use.
class DesEcb {
public:
    static constexpr std::size_t kBlockSize = 8;

    // Throws CryptoError when the key is not 8 bytes or the cipher is unavailable.
    explicit DesEcb(const std::vector<std::uint8_t>& key);
    ~DesEcb();
    DesEcb(const DesEcb&) = delete;
    DesEcb& operator=(const DesEcb&) = delete;

    // Transforms len bytes (a multiple of 8) from in to out; in and out may be the same. Answers len.
    std::size_t Encrypt(const std::uint8_t* in, std::size_t len, std::uint8_t* out);
    std::size_t Decrypt(const std::uint8_t* in, std::size_t len, std::uint8_t* out);

    std::vector<std::uint8_t> Encrypt(const std::vector<std::uint8_t>& data);
    std::vector<std::uint8_t> Decrypt(const std::vector<std::uint8_t>& data);

private:
    struct Contexts;
    std::size_t Run(bool encrypt, const std::uint8_t* in, std::size_t len, std::uint8_t* out);
    std::unique_ptr<Contexts> m_ctx;
};

}  // namespace Engine
