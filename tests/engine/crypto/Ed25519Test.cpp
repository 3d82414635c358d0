/*
 * Checks Ed25519 signing against a standard vector and then with a freshly generated key pair.
 * Keys and signatures travel as hex text, while the message is raw bytes. A malformed signature
 * makes Verify answer false, but a malformed key throws.
 */
#include "engine/crypto/Ed25519.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using Engine::Ed25519;

// RFC 8032, section 7.1, test 2: a one-byte message.
constexpr const char* kSeed = "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb";
constexpr const char* kPublic = "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c";
// 64 bytes as 128 hex digits; the compiler joins the two literals.
constexpr const char* kSignature =
    "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da"
    "085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302aeeb00d291612bb0c00";

TEST(Ed25519, MatchesTheStandardsVector) {
    const std::string message("\x72", 1);
    EXPECT_EQ(Ed25519::PublicKeyOf(kSeed), kPublic);
    EXPECT_EQ(Ed25519::Sign(kSeed, message), kSignature);
    EXPECT_TRUE(Ed25519::Verify(kPublic, message, kSignature));
    // A line end after the key or the signature is accepted, as when they are read from text
    // files.
    EXPECT_TRUE(Ed25519::Verify(std::string(kPublic) + "\n", message, std::string(kSignature) + "\n"));
}

TEST(Ed25519, RefusesWhatWasNotSignedByTheKey) {
    const auto pair = Ed25519::Generate();
    const std::string list = R"([{"appVersion":"1.0.0.0"}])";
    const std::string signature = Ed25519::Sign(pair.privateKeyHex, list);
    EXPECT_TRUE(Ed25519::Verify(pair.publicKeyHex, list, signature));
    EXPECT_FALSE(Ed25519::Verify(pair.publicKeyHex, list + " ", signature));
    // A well-formed key, but not the one that signed.
    EXPECT_FALSE(Ed25519::Verify(kPublic, list, signature));
    std::string flipped = signature;
    // Swaps to a different digit whatever was there, so the text stays valid hex and always
    // changes.
    flipped[10] = flipped[10] == '0' ? '1' : '0';
    EXPECT_FALSE(Ed25519::Verify(pair.publicKeyHex, list, flipped));
    for (const char* bad : {"", "zz", "00"})
        EXPECT_FALSE(Ed25519::Verify(pair.publicKeyHex, list, bad)) << bad;
    EXPECT_THROW(Ed25519::Verify("abcd", list, signature), std::invalid_argument);
    EXPECT_THROW(Ed25519::Sign("abcd", list), std::invalid_argument);
    EXPECT_FALSE(Ed25519::IsPublicKey("abcd"));
    EXPECT_TRUE(Ed25519::IsPublicKey(pair.publicKeyHex));
}

}  // namespace
