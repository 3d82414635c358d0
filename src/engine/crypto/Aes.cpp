#include "engine/crypto/Aes.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace Engine::Crypto {

namespace {

struct CtxFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

struct CipherFree {
    void operator()(EVP_CIPHER* c) const { EVP_CIPHER_free(c); }
};

void CheckKey(std::string_view key) {
    if (key.size() != Aes256Ecb::kKeyBytes) {
        throw CryptoError("the AES-256 key must be 32 bytes long, not " + std::to_string(key.size()));
    }
}

// The cipher's implementation, fetched from the default provider once for the process; naming the
// cipher at every context set-up would look it up again each time.
const EVP_CIPHER* Cipher() {
    static const std::unique_ptr<EVP_CIPHER, CipherFree> cipher(
        EVP_CIPHER_fetch(nullptr, "AES-256-ECB", nullptr));
    if (!cipher) throw CryptoError("AES-256-ECB is not available");
    return cipher.get();
}

}  // namespace

struct Aes256EcbKey::Contexts {
    CtxPtr encrypt, decrypt;
};

Aes256EcbKey::Aes256EcbKey(std::string_view key) : m_ctx(std::make_unique<Contexts>()) {
    CheckKey(key);
    std::memcpy(m_key.data(), key.data(), m_key.size());
}

Aes256EcbKey::~Aes256EcbKey() {
    OPENSSL_cleanse(m_key.data(), m_key.size());
}

bool Aes256EcbKey::Is(std::string_view key) const {
    return key.size() == m_key.size() && CRYPTO_memcmp(key.data(), m_key.data(), m_key.size()) == 0;
}

namespace {

// Runs the raw block cipher over whole blocks; padding is handled by the callers. The context is made
// and keyed on its first use; later uses start it afresh on the same key schedule.
std::vector<std::uint8_t> Blocks(CtxPtr& ctx, const std::uint8_t* key, std::span<const std::uint8_t> in,
                                 bool encrypt) {
    const int enc = encrypt ? 1 : 0;
    if (!ctx) {
        CtxPtr made(EVP_CIPHER_CTX_new());
        if (!made) throw CryptoError("cannot make a cipher context");
        if (EVP_CipherInit_ex(made.get(), Cipher(), nullptr, key, nullptr, enc) != 1 ||
            EVP_CIPHER_CTX_set_padding(made.get(), 0) != 1) {
            throw CryptoError("cannot set up AES-256-ECB");
        }
        ctx = std::move(made);
    } else if (EVP_CipherInit_ex(ctx.get(), nullptr, nullptr, nullptr, nullptr, enc) != 1) {
        // A context that cannot be restarted is not used again.
        ctx.reset();
        throw CryptoError("cannot set up AES-256-ECB");
    }
    std::vector<std::uint8_t> out(in.size());
    // The library counts in int: larger buffers go through in pieces of whole blocks.
    constexpr std::size_t kPiece = std::size_t{1} << 30;
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < in.size()) {
        const std::size_t n = std::min(kPiece, in.size() - done);
        int produced = 0;
        ok = EVP_CipherUpdate(ctx.get(), out.data() + done, &produced, in.data() + done,
                              static_cast<int>(n)) == 1 &&
             static_cast<std::size_t>(produced) == n;
        done += n;
    }
    int tail = 0;
    if (!ok || EVP_CipherFinal_ex(ctx.get(), out.data() + done, &tail) != 1 || tail != 0) {
        ctx.reset();
        throw CryptoError("AES-256-ECB failed");
    }
    return out;
}

}  // namespace

std::vector<std::uint8_t> Aes256EcbKey::Encrypt(std::span<const std::uint8_t> plain) {
    const std::size_t pad = Aes256Ecb::kBlockBytes - plain.size() % Aes256Ecb::kBlockBytes;
    std::vector<std::uint8_t> padded;
    padded.reserve(plain.size() + pad);
    padded.assign(plain.begin(), plain.end());
    padded.insert(padded.end(), pad, static_cast<std::uint8_t>(pad));
    return Blocks(m_ctx->encrypt, m_key.data(), padded, true);
}

std::vector<std::uint8_t> Aes256EcbKey::Decrypt(std::span<const std::uint8_t> cipher) {
    if (cipher.empty() || cipher.size() % Aes256Ecb::kBlockBytes != 0)
        throw CryptoError(Aes256Ecb::kBadLength);
    std::vector<std::uint8_t> plain = Blocks(m_ctx->decrypt, m_key.data(), cipher, false);
    const std::uint8_t pad = plain.back();
    bool bad = pad == 0 || pad > Aes256Ecb::kBlockBytes;
    // Every padding byte is looked at, whatever the first mismatch, so the time taken says little.
    std::uint8_t diff = 0;
    for (std::size_t i = 1; i <= Aes256Ecb::kBlockBytes && !bad; ++i) {
        if (i <= pad) diff |= static_cast<std::uint8_t>(plain[plain.size() - i] ^ pad);
    }
    if (bad || diff != 0) throw CryptoError(Aes256Ecb::kBadPadding);
    plain.resize(plain.size() - pad);
    return plain;
}

std::vector<std::uint8_t> Aes256Ecb::Encrypt(std::span<const std::uint8_t> plain, std::string_view key) {
    return Aes256EcbKey(key).Encrypt(plain);
}

std::vector<std::uint8_t> Aes256Ecb::Decrypt(std::span<const std::uint8_t> cipher, std::string_view key) {
    return Aes256EcbKey(key).Decrypt(cipher);
}

}  // namespace Engine::Crypto
