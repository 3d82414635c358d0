/*
 * Checks AES-256 in ECB mode with padding, both through one-shot calls that take the key each time
 * and through a key object prepared once. A published vector fixes the cipher itself, round trips
 * cover the lengths around a block, and damaged input must be refused with the right error. The
 * one-shot results then serve as the measure for the prepared key.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/crypto/Aes.h"
#include "engine/crypto/Des.h"

namespace {

using Engine::Crypto::Aes256Ecb;
using Engine::Crypto::CryptoError;

// Reads two digits per byte; a single digit left at the end is ignored.
std::vector<std::uint8_t> Hex(const std::string& hex) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// 32 characters, the 256 bits that AES-256 needs.
const std::string kKey = "Qr7Tz_Wm3Kx_Vp9Ln.Bd4HsYc6Jf2Gq8";

TEST(Aes, MatchesThePublishedAes256Vector) {
    // FIPS-197, appendix C.3: the first block is the cipher text; a whole block of padding follows.
    std::string key(reinterpret_cast<const char*>(
                        Hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f").data()),
                    32);
    auto cipher = Aes256Ecb::Encrypt(Hex("00112233445566778899aabbccddeeff"), key);
    ASSERT_EQ(cipher.size(), 32u);
    EXPECT_EQ(std::vector<std::uint8_t>(cipher.begin(), cipher.begin() + 16),
              Hex("8ea2b7ca516745bfeafc49904b496089"));
    EXPECT_EQ(Aes256Ecb::Decrypt(cipher, key), Hex("00112233445566778899aabbccddeeff"));
}

TEST(Aes, RoundTripsEveryLengthAroundABlock) {
    for (std::size_t n : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 1000u}) {
        std::vector<std::uint8_t> plain(n);
        for (std::size_t i = 0; i < n; ++i)
            plain[i] = static_cast<std::uint8_t>(i * 7);
        auto cipher = Aes256Ecb::Encrypt(plain, kKey);
        // Padding is added even to a full block: 15 bytes give 16, 16 give 32 and 1000 give 1008.
        EXPECT_EQ(cipher.size(), (n / 16 + 1) * 16);
        EXPECT_EQ(Aes256Ecb::Decrypt(cipher, kKey), plain) << n;
    }
}

TEST(Aes, BadCipherTextsAreRefusedWithTheirReason) {
    auto cipher = Aes256Ecb::Encrypt(std::vector<std::uint8_t>{'h', 'i'}, kKey);
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::string key;
        const char* message;
    };
    // 15 bytes, which is not a whole number of blocks.
    std::vector<std::uint8_t> shortened(cipher.begin(), cipher.end() - 1);
    // Still 32 characters long, so the key is accepted and the failure shows up in the decrypted
    // padding.
    std::string wrongKey = kKey;
    wrongKey[0] = 'X';
    // Padding 0x11 in the last byte is larger than a block.
    std::string raw(16, '\x11');
    // Encrypting adds a second block of valid padding. Cutting back to 16 bytes removes it, so the
    // decrypted text ends in 0x11, which is 17.
    auto badPad = Aes256Ecb::Encrypt(std::vector<std::uint8_t>(raw.begin(), raw.end()), kKey);
    badPad.resize(16);
    const Case cases[] = {
        {{}, kKey, Aes256Ecb::kBadLength},
        {shortened, kKey, Aes256Ecb::kBadLength},
        {cipher, wrongKey, Aes256Ecb::kBadPadding},
        {badPad, kKey, Aes256Ecb::kBadPadding},
    };
    for (const auto& c : cases) {
        try {
            Aes256Ecb::Decrypt(c.bytes, c.key);
            // Records the failure and goes on, so the remaining cases still run.
            ADD_FAILURE() << "accepted " << c.bytes.size() << " bytes";
        } catch (const CryptoError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    EXPECT_THROW(Aes256Ecb::Decrypt(cipher, "short key"), CryptoError);
    // One class for the whole module, whichever name a catch uses.
    EXPECT_THROW(Aes256Ecb::Decrypt(cipher, "short key"), Engine::CryptoError);
    EXPECT_THROW(Engine::DesEcb(std::vector<std::uint8_t>{1, 2}), Engine::Crypto::CryptoError);
}

TEST(Aes, APreparedKeyServesManyBuffersAndRecoversFromRefusedOnes) {
    Engine::Crypto::Aes256EcbKey prepared(kKey);
    EXPECT_TRUE(prepared.Is(kKey));
    // The right length but other characters, so Is has to compare more than the size.
    EXPECT_FALSE(prepared.Is(std::string(32, 'k')));
    EXPECT_FALSE(prepared.Is("short key"));
    std::string other(32, 'o');
    // One block made under another key: its length is fine, so the refusal comes only after
    // decrypting.
    auto foreign = Aes256Ecb::Encrypt(std::vector<std::uint8_t>{'x'}, other);
    // Lengths around a block, both directions in turn, and refused cipher texts in between: every
    // result must be the one-shot one, whatever the prepared contexts went through before.
    for (std::size_t n : {0u, 1u, 15u, 16u, 17u, 1000u, 5u}) {
        std::vector<std::uint8_t> plain(n);
        // Adding n gives every length its own bytes, so data left over from the round before would
        // show.
        for (std::size_t i = 0; i < n; ++i)
            plain[i] = static_cast<std::uint8_t>(i * 13 + n);
        auto cipher = prepared.Encrypt(plain);
        EXPECT_EQ(cipher, Aes256Ecb::Encrypt(plain, kKey)) << n;
        EXPECT_EQ(prepared.Decrypt(cipher), plain) << n;
        EXPECT_THROW(prepared.Decrypt(foreign), CryptoError) << n;
        std::vector<std::uint8_t> cut(cipher.begin(), cipher.end() - 1);
        EXPECT_THROW(prepared.Decrypt(cut), CryptoError) << n;
        // The same cipher text must still decrypt after two refusals, one for its padding and one
        // for its length.
        EXPECT_EQ(prepared.Decrypt(cipher), plain) << n;
    }
    EXPECT_THROW(Engine::Crypto::Aes256EcbKey("short key"), CryptoError);
}

}  // namespace
