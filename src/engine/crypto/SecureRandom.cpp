/*
 * Fills a new vector of the requested length from OpenSSL's RAND_bytes.
 */
#include "engine/crypto/SecureRandom.h"

#include <openssl/rand.h>

#include <climits>

#include "engine/crypto/Des.h"

namespace Engine {

std::vector<std::uint8_t> SecureRandom::Bytes(std::size_t count) {
    std::vector<std::uint8_t> out(count);
    // RAND_bytes takes an int, so a larger count is refused, not narrowed; a count of 0 answers an
    // empty vector.
    if (count > static_cast<std::size_t>(INT_MAX) ||
        (count > 0 && RAND_bytes(out.data(), static_cast<int>(count)) != 1)) {
        throw CryptoError("the secure random source failed");
    }
    return out;
}

}  // namespace Engine
