#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace Engine {

// Ed25519 signatures through OpenSSL. Keys and signatures travel as lower-case hexadecimal text: a
// private key is its 32-byte seed (64 digits), a public key 32 bytes (64 digits), a signature 64 bytes
// (128 digits). Hex input may contain white space (a line end at the end of a key file).
class Ed25519 {
public:
    struct KeyPair {
        std::string privateKeyHex;
        std::string publicKeyHex;
    };

    // A new pair from the system's secure random source.
    static KeyPair Generate();
    // The public key of a private key. Throws std::invalid_argument for a malformed key.
    static std::string PublicKeyOf(std::string_view privateKeyHex);
    // Throws std::invalid_argument for a malformed key.
    static std::string Sign(std::string_view privateKeyHex, std::string_view message);
    // False for a wrong signature, and for a malformed signature; a malformed public key throws
    // std::invalid_argument (that is the caller's configuration, not the signer's data).
    static bool Verify(std::string_view publicKeyHex, std::string_view message,
                       std::string_view signatureHex);
    // Whether the text is a well-formed public key.
    static bool IsPublicKey(std::string_view publicKeyHex);
};

}  // namespace Engine
