#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Errors.h"
#include "engine/crypto/Rsa.h"

// DER that does not parse: truncated, nested too deep, or not the key structure expected.
class DERError : public Engine::Error {
public:
    explicit DERError(const std::string& message) : Engine::Error("net", message) {}
};

// One DER element: its identifier octet, and either the content of a primitive element or the
// children of a constructed one.
struct DERNotation {
    uint8_t tag = 0;
    std::optional<std::vector<uint8_t>> content;
    std::optional<std::vector<DERNotation>> constructed;
};

struct RSAPublicParameters {
    std::vector<uint8_t> modulus, exponent;
};

// Reads RSA keys from DER: public keys as X.509 SubjectPublicKeyInfo, private keys as PKCS #8
// PrivateKeyInfo. Every read is checked against the end of its data.
class RSADERParser {
public:
    // A bounded reader over bytes.
    class Reader {
    public:
        Reader(const uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
        uint8_t ReadByte();
        std::vector<uint8_t> ReadBytes(std::size_t count);
        std::size_t position() const { return m_pos; }
        std::size_t remaining() const { return m_size - m_pos; }

    private:
        const uint8_t* m_data;
        std::size_t m_size;
        std::size_t m_pos = 0;
    };

    static constexpr int kMaxDepth = 32;

    static DERNotation DERDecode(const std::vector<uint8_t>& data, std::size_t offset);
    static void DERDecode(Reader& reader, std::size_t len, DERNotation& parent, int depth = 0);
    static int32_t DERGetNLength(Reader& reader);

    static RSAPublicParameters ParsePublicKey(const std::vector<uint8_t>& PubKeyBytes);
    static RSAPublicParameters ParsePublicKey(const std::string& PubKey);
    static Engine::RsaKey::PrivateParams ParsePrivateKey(const std::vector<uint8_t>& PrivKeyBytes);
    static Engine::RsaKey::PrivateParams ParsePrivateKey(const std::string& PrivKey);

    static std::shared_ptr<Engine::RsaKey> CreateEncoder(const std::vector<uint8_t>& PubKeyBytes);
    static std::shared_ptr<Engine::RsaKey> CreateEncoder(const std::string& PubKey);
    static std::shared_ptr<Engine::RsaKey> CreateDecoder(const std::vector<uint8_t>& PrivKeyBytes);
    static std::shared_ptr<Engine::RsaKey> CreateDecoder(const std::string& PrivKey);

    static std::string BytesToHexString(const std::vector<uint8_t>& bytes);
    // Throws std::invalid_argument for a character that is not a hexadecimal digit.
    static std::vector<uint8_t> HexStringToBytes(std::string text);
    static std::string DERDump(const DERNotation& notation);

private:
    static DERNotation DecodeOne(Reader& reader, int depth);
};
