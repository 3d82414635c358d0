/*
 * Checks DES in ECB mode against a known answer, then its refusals, and that random bytes differ
 * between calls. No padding is added: 8 bytes encrypt to 8 bytes.
 */
#include <gtest/gtest.h>

#include "engine/crypto/Des.h"
#include "engine/crypto/SecureRandom.h"

namespace {

TEST(DesEcb, KnownAnswerAndRoundTrip) {
    // The classic worked example of the DES standard.
    Engine::DesEcb des({0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1});
    std::vector<uint8_t> plain{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    std::vector<uint8_t> cipher = des.Encrypt(plain);
    EXPECT_EQ(cipher, (std::vector<uint8_t>{0x85, 0xE8, 0x13, 0x54, 0x0F, 0x0A, 0xB4, 0x05}));
    EXPECT_EQ(des.Decrypt(cipher), plain);
    // ECB: equal blocks encipher equally, and calls share no state.
    std::vector<uint8_t> twice = des.Encrypt(std::vector<uint8_t>{plain.begin(), plain.end()});
    EXPECT_EQ(twice, cipher);
}

TEST(DesEcb, RefusesBadKeysAndPartialBlocks) {
    // A DES key is 8 bytes, so three are refused.
    EXPECT_THROW(Engine::DesEcb({1, 2, 3}), Engine::CryptoError);
    Engine::DesEcb des({1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_THROW(des.Encrypt(std::vector<uint8_t>(7)), Engine::CryptoError);
    // Empty input is zero whole blocks, so it is accepted where 7 bytes are not.
    EXPECT_TRUE(des.Encrypt(std::vector<uint8_t>{}).empty());
}

TEST(SecureRandom, GivesFreshBytes) {
    EXPECT_EQ(Engine::SecureRandom::Bytes(8).size(), 8u);
    // Two draws of 16 bytes match by chance once in 2^128.
    EXPECT_NE(Engine::SecureRandom::Bytes(16), Engine::SecureRandom::Bytes(16));
}

}  // namespace
