#include "engine/crypto/Aes.h"

#include <openssl/evp.h>

#include <memory>

namespace Engine::Crypto {

namespace {

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

void CheckKey(std::string_view key) {
    if (key.size() != Aes256Ecb::kKeyBytes) {
        throw CryptoError("the AES-256 key must be 32 bytes long, not " + std::to_string(key.size()));
    }
}

// Runs the raw block cipher over whole blocks; padding is handled by the callers.
std::vector<std::uint8_t> Blocks(std::span<const std::uint8_t> in, std::string_view key, bool encrypt) {
    std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx) throw CryptoError("cannot make a cipher context");
    const auto* k = reinterpret_cast<const unsigned char*>(key.data());
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_ecb(), nullptr, k, nullptr, encrypt ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1) {
        throw CryptoError("cannot set up AES-256-ECB");
    }
    std::vector<std::uint8_t> out(in.size());
    int produced = 0;
    if (!in.empty() &&
        EVP_CipherUpdate(ctx.get(), out.data(), &produced, in.data(), static_cast<int>(in.size())) != 1) {
        throw CryptoError("AES-256-ECB failed");
    }
    int tail = 0;
    if (EVP_CipherFinal_ex(ctx.get(), out.data() + produced, &tail) != 1)
        throw CryptoError("AES-256-ECB failed");
    out.resize(static_cast<std::size_t>(produced + tail));
    return out;
}

}  // namespace

std::vector<std::uint8_t> Aes256Ecb::Encrypt(std::span<const std::uint8_t> plain, std::string_view key) {
    CheckKey(key);
    std::size_t pad = kBlockBytes - plain.size() % kBlockBytes;
    std::vector<std::uint8_t> padded(plain.begin(), plain.end());
    padded.insert(padded.end(), pad, static_cast<std::uint8_t>(pad));
    return Blocks(padded, key, true);
}

std::vector<std::uint8_t> Aes256Ecb::Decrypt(std::span<const std::uint8_t> cipher, std::string_view key) {
    CheckKey(key);
    if (cipher.empty() || cipher.size() % kBlockBytes != 0) throw CryptoError(kBadLength);
    std::vector<std::uint8_t> plain = Blocks(cipher, key, false);
    std::uint8_t pad = plain.back();
    bool bad = pad == 0 || pad > kBlockBytes;
    // Every padding byte is looked at, whatever the first mismatch, so the time taken says little.
    std::uint8_t diff = 0;
    for (std::size_t i = 1; i <= kBlockBytes && !bad; ++i) {
        if (i <= pad) diff |= static_cast<std::uint8_t>(plain[plain.size() - i] ^ pad);
    }
    if (bad || diff != 0) throw CryptoError(kBadPadding);
    plain.resize(plain.size() - pad);
    return plain;
}

}  // namespace Engine::Crypto
