// Arbitrary bytes as an encrypted script: decryption gives the plain text or throws one of the two
// cipher errors (length, padding), and what it gives re-encrypts to the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "engine/crypto/Aes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr const char* kKey = "Qr7Tz_Wm3Kx_Vp9Ln.Bd4HsYc6Jf2Gq8";
    std::span<const std::uint8_t> input(data, size);
    try {
        std::vector<std::uint8_t> plain = Engine::Crypto::Aes256Ecb::Decrypt(input, kKey);
        std::vector<std::uint8_t> again = Engine::Crypto::Aes256Ecb::Encrypt(plain, kKey);
        if (again.size() != size || !std::equal(again.begin(), again.end(), data)) __builtin_trap();
    } catch (const Engine::Crypto::CryptoError&) {
    }
    return 0;
}
