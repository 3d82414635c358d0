/*
 * Makes Ed25519 keys, signs and verifies, with keys and signatures as hexadecimal text at the
 * border. FromHex turns the text into raw bytes of an exact length, OpenSSL objects are built from
 * those, and ToHex writes results back in lower case. Malformed keys and OpenSSL failures throw,
 * while a signature that does not fit the message is an ordinary false.
 */
#include "engine/crypto/Ed25519.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace Engine {

namespace {

// The deleters let unique_ptr free the OpenSSL objects on each way out, including the throw in
// Fail.
struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, MdFree>;

// Decodes digits of either case and skips blanks and line breaks, even between the two digits of
// one byte: "4 1" gives 4 * 16 + 1 = 65. Another character, an odd number of digits or a byte
// count other than bytes gives nullopt.
std::optional<std::vector<unsigned char>> FromHex(std::string_view text, std::size_t bytes) {
    std::vector<unsigned char> out;
    // Holds the first digit of a pair; -1 means that none is waiting, since 0 is a valid digit.
    int high = -1;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
        int v;
        if (c >= '0' && c <= '9') {
            v = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            v = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            v = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<unsigned char>(high * 16 + v));
            high = -1;
        }
    }
    if (high >= 0 || out.size() != bytes) return std::nullopt;
    return out;
}

std::string ToHex(const unsigned char* data, std::size_t size) {
    static const char* kDigits = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        // The upper four bits come first: 0xa5 gives "a5".
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 15];
    }
    return out;
}

// Clears the thread's OpenSSL error queue before throwing, so the failure leaves nothing behind
// for a later call to misread.
[[noreturn]] void Fail(const char* what) {
    ERR_clear_error();
    throw std::runtime_error(std::string("Ed25519: ") + what);
}

// The private key is the 32-byte seed, from which OpenSSL derives the public half. Bad text throws
// invalid_argument, a refused key runtime_error.
Key PrivateKey(std::string_view hex) {
    auto seed = FromHex(hex, 32);
    if (!seed) throw std::invalid_argument("Ed25519: a private key is 64 hexadecimal digits");
    Key key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed->data(), seed->size()));
    if (!key) Fail("the private key is not usable");
    return key;
}

std::string RawPublic(EVP_PKEY* key) {
    unsigned char raw[32];
    // size goes in as the room available and comes out as the length written, hence the check
    // after the call.
    std::size_t size = sizeof raw;
    if (EVP_PKEY_get_raw_public_key(key, raw, &size) != 1 || size != sizeof raw)
        Fail("cannot read the public key");
    return ToHex(raw, size);
}

}  // namespace

Ed25519::KeyPair Ed25519::Generate() {
    Key key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    if (!key) Fail("key generation failed");
    unsigned char seed[32];
    std::size_t size = sizeof seed;
    if (EVP_PKEY_get_raw_private_key(key.get(), seed, &size) != 1 || size != sizeof seed)
        Fail("cannot read the private key");
    KeyPair pair{ToHex(seed, size), RawPublic(key.get())};
    // Wipes the raw seed from the stack; OPENSSL_cleanse is used because a plain memset before the
    // return could be optimised away. The hexadecimal copy goes to the caller in pair.
    OPENSSL_cleanse(seed, sizeof seed);
    return pair;
}

std::string Ed25519::PublicKeyOf(std::string_view privateKeyHex) {
    // The temporary key lives to the end of the full expression, so the pointer stays valid while
    // RawPublic runs.
    return RawPublic(PrivateKey(privateKeyHex).get());
}

std::string Ed25519::Sign(std::string_view privateKeyHex, std::string_view message) {
    Key key = PrivateKey(privateKeyHex);
    MdCtx ctx(EVP_MD_CTX_new());
    unsigned char signature[64];
    std::size_t size = sizeof signature;
    // The digest argument is null because Ed25519 does its own hashing, and the message must be
    // passed whole in one call.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), signature, &size, reinterpret_cast<const unsigned char*>(message.data()),
                       message.size()) != 1) {
        Fail("signing failed");
    }
    return ToHex(signature, size);
}

// Answers false where Verify would throw, so key text can be tested first. True means that it
// decodes to 32 bytes and OpenSSL builds a key from them.
bool Ed25519::IsPublicKey(std::string_view publicKeyHex) {
    auto raw = FromHex(publicKeyHex, 32);
    if (!raw) return false;
    Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw->data(), raw->size()));
    ERR_clear_error();
    return key != nullptr;
}

bool Ed25519::Verify(std::string_view publicKeyHex, std::string_view message, std::string_view signatureHex) {
    auto raw = FromHex(publicKeyHex, 32);
    if (!raw) throw std::invalid_argument("Ed25519: a public key is 64 hexadecimal digits");
    Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw->data(), raw->size()));
    if (!key) Fail("the public key is not usable");
    auto signature = FromHex(signatureHex, 64);
    // A signature that is not 128 hexadecimal digits counts as not matching, whereas a malformed
    // public key has already thrown above.
    if (!signature) return false;
    MdCtx ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        Fail("cannot verify");
    const int ok = EVP_DigestVerify(ctx.get(), signature->data(), signature->size(),
                                    reinterpret_cast<const unsigned char*>(message.data()), message.size());
    // A mismatch can leave entries in the error queue, so it is emptied. Only 1 means valid; 0 and
    // negative results both become false.
    ERR_clear_error();
    return ok == 1;
}

}  // namespace Engine
