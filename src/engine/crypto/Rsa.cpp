/*
 * Builds RSA keys from raw numbers and encrypts or decrypts single blocks with them through
 * OpenSSL's EVP interface. FromPublic and FromPrivate pair their numbers with OpenSSL's parameter
 * names and hand them to Build, which makes the one EVP_PKEY that a key object holds until it is
 * destroyed. Encrypt and Decrypt each set up a context of their own per call. Generate stands
 * apart: it answers DER bytes and creates no key object.
 */
#include "engine/crypto/Rsa.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <string>

#include "engine/crypto/Des.h"

namespace Engine {

namespace {

// Takes the oldest entry of OpenSSL's error queue as the reason, then empties the queue so that a
// later failure does not report a stale one. With nothing queued the message is `what` alone.
[[noreturn]] void Fail(const char* what) {
    unsigned long code = ERR_get_error();
    char text[256] = {};
    if (code != 0) ERR_error_string_n(code, text, sizeof(text));
    ERR_clear_error();
    throw CryptoError(code != 0 ? std::string(what) + ": " + text : std::string(what));
}

// BN_clear_free wipes the number before releasing it, because private exponents and primes pass
// through here too.
struct BnDeleter {
    void operator()(BIGNUM* b) const { BN_clear_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnDeleter>;

Bn ToBn(const RsaKey::Bytes& bytes) {
    Bn bn(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
    if (!bn) Fail("bad RSA parameter");
    return bn;
}

}  // namespace

struct RsaKey::Key {
    EVP_PKEY* pkey = nullptr;
    ~Key() { EVP_PKEY_free(pkey); }
};

RsaKey::RsaKey(std::unique_ptr<Key> key) : m_key(std::move(key)) {}
RsaKey::~RsaKey() = default;

// Pushes the numbers into a builder, turns the builder into a parameter array and lets
// EVP_PKEY_fromdata make the key from it. `selection` says whether the numbers describe a public
// key or a whole pair.
std::shared_ptr<RsaKey> RsaKey::Build(const std::vector<std::pair<const char*, const Bytes*>>& params,
                                      int selection) {
    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    if (!bld) Fail("out of memory");
    // The builder refers to the pushed numbers without copying them, so they have to live until
    // OSSL_PARAM_BLD_to_param has run.
    std::vector<Bn> numbers;
    for (auto& [name, bytes] : params) {
        // An empty vector would convert to the number zero, so it is refused here by name.
        if (bytes->empty()) {
            OSSL_PARAM_BLD_free(bld);
            throw CryptoError(std::string("missing RSA parameter ") + name);
        }
        numbers.push_back(ToBn(*bytes));
        if (OSSL_PARAM_BLD_push_BN(bld, name, numbers.back().get()) != 1) {
            OSSL_PARAM_BLD_free(bld);
            Fail("bad RSA parameter");
        }
    }
    OSSL_PARAM* ossl = OSSL_PARAM_BLD_to_param(bld);
    OSSL_PARAM_BLD_free(bld);
    if (!ossl) Fail("bad RSA parameters");
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    EVP_PKEY* pkey = nullptr;
    // The chain stops at the first step that fails, a null context included. The free calls below
    // accept null, so one cleanup serves success and failure.
    int ok = ctx && EVP_PKEY_fromdata_init(ctx) == 1 && EVP_PKEY_fromdata(ctx, &pkey, selection, ossl) == 1;
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(ossl);
    if (!ok || !pkey) Fail("cannot build the RSA key");
    auto key = std::make_unique<Key>();
    key->pkey = pkey;
    // The constructor is private, out of reach of std::make_shared.
    return std::shared_ptr<RsaKey>(new RsaKey(std::move(key)));
}

std::shared_ptr<RsaKey> RsaKey::FromPublic(const Bytes& modulus, const Bytes& exponent) {
    return Build({{OSSL_PKEY_PARAM_RSA_N, &modulus}, {OSSL_PKEY_PARAM_RSA_E, &exponent}},
                 EVP_PKEY_PUBLIC_KEY);
}

std::shared_ptr<RsaKey> RsaKey::FromPrivate(const PrivateParams& p) {
    return Build({{OSSL_PKEY_PARAM_RSA_N, &p.modulus},
                  {OSSL_PKEY_PARAM_RSA_E, &p.publicExponent},
                  {OSSL_PKEY_PARAM_RSA_D, &p.privateExponent},
                  {OSSL_PKEY_PARAM_RSA_FACTOR1, &p.prime1},
                  {OSSL_PKEY_PARAM_RSA_FACTOR2, &p.prime2},
                  {OSSL_PKEY_PARAM_RSA_EXPONENT1, &p.exponent1},
                  {OSSL_PKEY_PARAM_RSA_EXPONENT2, &p.exponent2},
                  {OSSL_PKEY_PARAM_RSA_COEFFICIENT1, &p.coefficient}},
                 EVP_PKEY_KEYPAIR);
}

RsaKey::KeyPair RsaKey::Generate(int bits) {
    EVP_PKEY* pkey = EVP_RSA_gen(static_cast<unsigned int>(bits));
    if (!pkey) Fail("cannot generate an RSA key");
    KeyPair pair;
    unsigned char* der = nullptr;
    // Given a null `der`, OpenSSL allocates the buffer itself and answers its length; the bytes
    // are copied out before it is freed.
    int n = i2d_PUBKEY(pkey, &der);
    if (n > 0) pair.publicDer.assign(der, der + n);
    OPENSSL_free(der);
    // Without this the second encoder would write into the buffer just freed.
    der = nullptr;
    PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(pkey);
    n = info ? i2d_PKCS8_PRIV_KEY_INFO(info, &der) : -1;
    if (n > 0) pair.privateDer.assign(der, der + n);
    OPENSSL_free(der);
    PKCS8_PRIV_KEY_INFO_free(info);
    EVP_PKEY_free(pkey);
    // A failed encoding leaves its vector empty, so this one test, made after the handles are
    // released, covers both halves.
    if (pair.publicDer.empty() || pair.privateDer.empty()) Fail("cannot write the RSA key");
    return pair;
}

int RsaKey::Size() const {
    // For RSA this equals the modulus length: 256 for a 2048-bit key, which is also the length of
    // an encrypted block.
    return EVP_PKEY_get_size(m_key->pkey);
}

// The first EVP_PKEY_encrypt call has no output buffer and only reports the room needed; the
// second writes. The padding takes at least 11 bytes, so a 256-byte modulus carries at most 245
// bytes of data, and longer input throws CryptoError.
RsaKey::Bytes RsaKey::Encrypt(const Bytes& data) const {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, m_key->pkey, nullptr);
    size_t outLen = 0;
    Bytes out;
    bool ok = ctx && EVP_PKEY_encrypt_init(ctx) == 1 &&
              EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
              EVP_PKEY_encrypt(ctx, nullptr, &outLen, data.data(), data.size()) == 1;
    if (ok) {
        out.resize(outLen);
        ok = EVP_PKEY_encrypt(ctx, out.data(), &outLen, data.data(), data.size()) == 1;
        out.resize(outLen);
    }
    EVP_PKEY_CTX_free(ctx);
    if (!ok) Fail("RSA encryption failed");
    return out;
}

RsaKey::Bytes RsaKey::Decrypt(const Bytes& block) const {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, m_key->pkey, nullptr);
    size_t outLen = 0;
    Bytes out;
    bool ok = ctx && EVP_PKEY_decrypt_init(ctx) == 1 &&
              EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING) == 1 &&
              EVP_PKEY_decrypt(ctx, nullptr, &outLen, block.data(), block.size()) == 1;
    if (ok) {
        out.resize(outLen);
        ok = EVP_PKEY_decrypt(ctx, out.data(), &outLen, block.data(), block.size()) == 1;
        // The sizing call gives an upper bound; the real call sets the length left once the
        // padding is removed, so the buffer is cut to that.
        out.resize(outLen);
    }
    EVP_PKEY_CTX_free(ctx);
    if (!ok) Fail("RSA decryption failed");
    return out;
}

}  // namespace Engine
