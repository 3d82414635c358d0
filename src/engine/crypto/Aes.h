#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/crypto/CryptoError.h"

namespace Engine::Crypto {

// AES with a 256-bit key in electronic-codebook mode with PKCS#7 padding, the whole buffer at once.
class Aes256Ecb {
public:
    static constexpr std::size_t kKeyBytes = 32;
    static constexpr std::size_t kBlockBytes = 16;

    static constexpr const char* kBadLength = "Length of the data to decrypt is invalid.";
    static constexpr const char* kBadPadding = "Padding is invalid and cannot be removed.";

    // The key is exactly 32 bytes; another size throws CryptoError.
    static std::vector<std::uint8_t> Encrypt(std::span<const std::uint8_t> plain, std::string_view key);
    // Throws CryptoError with kBadLength when the length is not a positive multiple of 16, and with
    // kBadPadding when the last block does not end in a valid padding (a wrong key usually shows so).
    static std::vector<std::uint8_t> Decrypt(std::span<const std::uint8_t> cipher, std::string_view key);
};

// One key made ready for many buffers: the cipher and the key schedule of each direction are set up
// once, on first use, and every later buffer costs only its blocks. Encrypt and Decrypt behave exactly
// as Aes256Ecb's. An object is used from one thread at a time.
class Aes256EcbKey {
public:
    // The key is exactly 32 bytes; another size throws CryptoError.
    explicit Aes256EcbKey(std::string_view key);
    ~Aes256EcbKey();
    Aes256EcbKey(const Aes256EcbKey&) = delete;
    Aes256EcbKey& operator=(const Aes256EcbKey&) = delete;

    // Whether this object was made from `key` (compared in constant time).
    bool Is(std::string_view key) const;

    std::vector<std::uint8_t> Encrypt(std::span<const std::uint8_t> plain);
    std::vector<std::uint8_t> Decrypt(std::span<const std::uint8_t> cipher);

private:
    struct Contexts;
    std::array<std::uint8_t, Aes256Ecb::kKeyBytes> m_key{};
    std::unique_ptr<Contexts> m_ctx;
};

}  // namespace Engine::Crypto
