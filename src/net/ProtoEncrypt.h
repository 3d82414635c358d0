#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/crypto/Des.h"
#include "sproto/SpStream.h"

// The packet cipher: a fresh DES session key handed to the server under its RSA public key
// (PKCS #1 v1.5), then frame bodies in DES-ECB behind a 0x80-and-zeros padding.
//
// The server's public key is kept in stored form: its DER SubjectPublicKeyInfo, padded, DES-ECB
// encrypted under the storage key. Both come from the settings (kPublicKeySetting,
// kStorageKeySetting, hexadecimal), with built-in defaults.
class ProtoEncrypt {
public:
    using Bytes = std::vector<uint8_t>;

    static constexpr const char* kPublicKeySetting = "NetPublicKey";
    static constexpr const char* kStorageKeySetting = "NetStorageKey";
    // A development key pair's public half (RSA-512), in stored form under the default storage key.
    static constexpr const char* kDefaultPublicKey =
        "DA642D38FEC742B9C45F84B3BA89F014707044E200DF854300A9FBDC2A11CE9AEA381B5E8AAB7A9FFBD58CAD9FC110DC"
        "955C7B98FA54AAC67C388CC7C561E7ECABB518480CDA0576DABDF34080F4EBAB93544033B452D5F9BFC1611C5C1B2355";
    static constexpr const char* kDefaultStorageKey = "048C177994A2C177";

    ProtoEncrypt();

    // Makes and installs a new session key; answers the key-exchange frame (2-byte big-endian length,
    // then the RSA block). nullptr: the built-in key.
    Bytes Init(const Bytes* rsa_public_key = nullptr);
    // Stored form to DER.
    static Bytes DecodePublicKey(const Bytes& key);
    // DER to stored form (for preparing the setting's value).
    static Bytes EncodePublicKey(const Bytes& der, const Bytes& storageKey);
    // The storage key from the settings.
    static Bytes StorageKey();
    Bytes GenDesKey();
    void SetupDes(const Bytes& key);
    static Bytes RsaEncrypt(const Bytes& rsaKey, const Bytes& data);
    std::unique_ptr<Engine::DesEcb> CreateDES() const;

    static int32_t CalcPanddingDataLen(int32_t dataLen);
    // Enciphers dataLen bytes from dataOffset with padding into outBuff from outBuffOffset; -1 when
    // they do not fit (nothing written).
    int32_t Encrypt(const Bytes& data, int32_t dataOffset, int32_t dataLen, Bytes& outBuff,
                    int32_t outBuffOffset);
    bool CheckOutBufferCapacity(int32_t needCapacity);
    // inputStream: two placeholder bytes, then the body, from index 0 of its buffer. Pads the stream,
    // and answers the frame's length; outBuff is this object's buffer, valid until the next call.
    int32_t EncryptProtoBeforeSend(SpStream& inputStream, const uint8_t*& outBuff);
    // Deciphers len bytes (a multiple of 8) from offset; the padding is kept.
    Bytes Decrypt(const Bytes& data, int32_t offset, int32_t len);
    // Deciphers and removes the padding; a bad padding gives an empty stream.
    std::shared_ptr<SpStream> DecryptAsSpStream(const Bytes* data, int32_t offset, int32_t len);

    static int32_t CalcDataLen(const uint8_t* data, int32_t dataLen);
    static int32_t CalcDataLen(const Bytes& data);
    static int32_t SCalcDataLen(const Bytes& data);

    static const uint8_t kPandding[8];

    const Bytes& publicKey() const { return kPublicKey; }
    const std::optional<Bytes>& desKey() const { return m_des_key; }
    int32_t outBufferCapacity() const { return m_outBuffer_Capacity; }

private:
    Engine::DesEcb& Des();

    Bytes kPublicKey;
    std::string m_publicKeyError;  // why the setting could not be read, when it could not
    std::unique_ptr<Engine::DesEcb> m_des;
    std::optional<Bytes> m_des_key;
    Bytes m_outBuffer;
    int32_t m_outBuffer_Capacity;
};
