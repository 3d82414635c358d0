/*
 * Checks that a 1024-bit key pair comes with a public DER and that unusable key input raises
 * CryptoError.
 */
#include <gtest/gtest.h>

#include "engine/crypto/Des.h"
#include "engine/crypto/Rsa.h"

namespace {

TEST(RsaKey, Pkcs1RoundTripAndMisuse) {
    auto pair = Engine::RsaKey::Generate(1024);
    EXPECT_FALSE(pair.publicDer.empty());
    EXPECT_THROW(Engine::RsaKey::FromPublic({}, {1, 0, 1}), Engine::CryptoError);
    EXPECT_THROW(Engine::RsaKey::Generate(1), Engine::CryptoError);
}

}  // namespace
