/*
 * Encrypts and decrypts whole 8-byte blocks with single DES through OpenSSL. The constructor keys
 * one context for each direction, and the public overloads all lead to Run, which picks the
 * context and does the work under a lock. One object can therefore be shared between threads,
 * though its calls run one after another.
 */
#include "engine/crypto/Des.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

#include <climits>
#include <mutex>
#include <string>

namespace Engine {

namespace {

// Takes the oldest queued OpenSSL error for the message and drops the rest, so that a later
// failure does not report a stale cause. With an empty queue the text is just what.
std::string OpenSslError(const char* what) {
    unsigned long code = ERR_get_error();
    char text[256] = {};
    if (code != 0) ERR_error_string_n(code, text, sizeof(text));
    ERR_clear_error();
    return code != 0 ? std::string(what) + ": " + text : std::string(what);
}

// Loading the legacy provider switches off the implicit default one, so both are loaded.
const EVP_CIPHER* DesCipher() {
    // The static runs this once per process, even when several threads arrive together. A null
    // result is kept too, so a failed fetch is not tried again.
    static EVP_CIPHER* cipher = [] {
        OSSL_PROVIDER_load(nullptr, "default");
        OSSL_PROVIDER_load(nullptr, "legacy");
        return EVP_CIPHER_fetch(nullptr, "DES-ECB", nullptr);
    }();
    return cipher;
}

}  // namespace

struct DesEcb::Contexts {
    EVP_CIPHER_CTX* enc = nullptr;
    EVP_CIPHER_CTX* dec = nullptr;
    std::mutex lock;
    // Also runs when the constructor throws after m_ctx was made; freeing a null context does
    // nothing.
    ~Contexts() {
        EVP_CIPHER_CTX_free(enc);
        EVP_CIPHER_CTX_free(dec);
    }
};

DesEcb::DesEcb(const std::vector<std::uint8_t>& key) : m_ctx(std::make_unique<Contexts>()) {
    if (key.size() != kBlockSize) {
        throw CryptoError("DES needs an 8-byte key, got " + std::to_string(key.size()) + " bytes");
    }
    const EVP_CIPHER* cipher = DesCipher();
    if (!cipher) throw CryptoError(OpenSslError("DES-ECB is not available (OpenSSL legacy provider)"));
    m_ctx->enc = EVP_CIPHER_CTX_new();
    m_ctx->dec = EVP_CIPHER_CTX_new();
    if (!m_ctx->enc || !m_ctx->dec ||
        EVP_EncryptInit_ex2(m_ctx->enc, cipher, key.data(), nullptr, nullptr) != 1 ||
        EVP_DecryptInit_ex2(m_ctx->dec, cipher, key.data(), nullptr, nullptr) != 1) {
        throw CryptoError(OpenSslError("cannot set up DES-ECB"));
    }
    // With padding off, each update gives out as many bytes as it takes in, so Run needs no final
    // call. With it on, decryption would hold back the last block.
    EVP_CIPHER_CTX_set_padding(m_ctx->enc, 0);
    EVP_CIPHER_CTX_set_padding(m_ctx->dec, 0);
}

DesEcb::~DesEcb() = default;

std::size_t DesEcb::Run(bool encrypt, const std::uint8_t* in, std::size_t len, std::uint8_t* out) {
    // A length of 12 throws and 16 passes as two blocks. The upper limit is there because OpenSSL
    // takes the length as int. Zero returns early, so the null data pointer an empty vector may
    // have does not reach the cipher.
    if (len % kBlockSize != 0) throw CryptoError("DES-ECB data must be whole 8-byte blocks");
    if (len > static_cast<std::size_t>(INT_MAX)) throw CryptoError("DES-ECB data too long");
    if (len == 0) return 0;
    std::lock_guard guard(m_ctx->lock);
    EVP_CIPHER_CTX* ctx = encrypt ? m_ctx->enc : m_ctx->dec;
    int written = 0;
    // ECB without padding keeps no state between calls, so the context is reused as is.
    if (EVP_CipherUpdate(ctx, out, &written, in, static_cast<int>(len)) != 1) {
        throw CryptoError(OpenSslError("DES-ECB failed"));
    }
    return static_cast<std::size_t>(written);
}

std::size_t DesEcb::Encrypt(const std::uint8_t* in, std::size_t len, std::uint8_t* out) {
    return Run(true, in, len, out);
}

std::size_t DesEcb::Decrypt(const std::uint8_t* in, std::size_t len, std::uint8_t* out) {
    return Run(false, in, len, out);
}

std::vector<std::uint8_t> DesEcb::Encrypt(const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> out(data.size());
    Run(true, data.data(), data.size(), out.data());
    return out;
}

std::vector<std::uint8_t> DesEcb::Decrypt(const std::vector<std::uint8_t>& data) {
    std::vector<std::uint8_t> out(data.size());
    Run(false, data.data(), data.size(), out.data());
    return out;
}

}  // namespace Engine
