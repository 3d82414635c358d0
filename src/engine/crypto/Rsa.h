#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace Engine {

// RSA with PKCS #1 v1.5 encryption padding. Keys are built from their parameters (big-endian
// unsigned integers as DER stores them).
class RsaKey {
public:
    using Bytes = std::vector<std::uint8_t>;

    struct PrivateParams {
        Bytes modulus, publicExponent, privateExponent, prime1, prime2, exponent1, exponent2, coefficient;
    };
    struct KeyPair {
        Bytes publicDer;   // X.509 SubjectPublicKeyInfo
        Bytes privateDer;  // PKCS #8 PrivateKeyInfo
    };

    // Throw CryptoError on parameters OpenSSL does not accept.
    static std::shared_ptr<RsaKey> FromPublic(const Bytes& modulus, const Bytes& exponent);
    static std::shared_ptr<RsaKey> FromPrivate(const PrivateParams& params);
    // A fresh key pair (tests and the key tooling).
    static KeyPair Generate(int bits);

    ~RsaKey();
    RsaKey(const RsaKey&) = delete;
    RsaKey& operator=(const RsaKey&) = delete;

    // The modulus length in bytes.
    int Size() const;
    Bytes Encrypt(const Bytes& data) const;
    // Needs a private key.
    Bytes Decrypt(const Bytes& block) const;

private:
    struct Key;
    explicit RsaKey(std::unique_ptr<Key> key);
    static std::shared_ptr<RsaKey> Build(const std::vector<std::pair<const char*, const Bytes*>>& params,
                                         int selection);
    std::unique_ptr<Key> m_key;
};

}  // namespace Engine
