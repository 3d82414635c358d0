/*
 * Computes MD5 digests step by step over an OpenSSL digest context that one object owns.
 * Construction starts a digest, Update feeds it, and HexDigest closes it, turns it into text and
 * starts the next. The two static helpers run that cycle once on a local object, for a string or
 * for a file read block by block.
 */
#include "engine/crypto/Md5.h"

#include <stdexcept>
#include <vector>

#include <openssl/evp.h>

#include "engine/fs/Files.h"

namespace Engine {

struct Md5::Context {
    EVP_MD_CTX* ctx = nullptr;
};

namespace {

void Begin(EVP_MD_CTX* ctx) {
    if (EVP_DigestInit_ex(ctx, EVP_md5(), nullptr) != 1)
        throw std::runtime_error("MD5: cannot start a digest");
}

}  // namespace

Md5::Md5() : m_ctx(std::make_unique<Context>()) {
    m_ctx->ctx = EVP_MD_CTX_new();
    if (!m_ctx->ctx) throw std::bad_alloc();
    Begin(m_ctx->ctx);
}

Md5::~Md5() {
    EVP_MD_CTX_free(m_ctx->ctx);
}

void Md5::Update(const void* data, std::size_t size) {
    // An empty string_view may hold a null pointer; returning here keeps it from reaching OpenSSL.
    if (size == 0) return;
    if (EVP_DigestUpdate(m_ctx->ctx, data, size) != 1) throw std::runtime_error("MD5: digest update failed");
}

std::string Md5::HexDigest() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(m_ctx->ctx, digest, &length) != 1) throw std::runtime_error("MD5: digest failed");
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0x3f gives '3' and then 'f'.
        hex.push_back(kDigits[digest[i] >> 4]);
        hex.push_back(kDigits[digest[i] & 0xf]);
    }
    // A finalised context takes no more data until it is initialised again.
    Begin(m_ctx->ctx);
    return hex;
}

std::string Md5::Hex(std::string_view data) {
    Md5 md5;
    md5.Update(data);
    return md5.HexDigest();
}

std::string Md5::HexOfFile(const std::string& path, const std::atomic<bool>* cancel) {
    Files::FileReader reader(path);
    Md5 md5;
    std::vector<unsigned char> buffer(1 << 20);
    for (;;) {
        // Looked at before each block of 1 MiB, so a cancel waits for one read at most.
        if (cancel && cancel->load(std::memory_order_relaxed)) return {};
        const std::size_t n = reader.Read(buffer.data(), buffer.size());
        if (n == 0) break;
        md5.Update(buffer.data(), n);
    }
    return md5.HexDigest();
}

}  // namespace Engine
