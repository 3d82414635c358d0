/*
 * Creates the DES session key, wraps it in RSA for the key exchange, and enciphers and deciphers
 * frame bodies with it. Init decodes the stored public key, draws a random key, installs it with
 * SetupDes and returns it encrypted as a frame. The body methods then work with that key, so Init
 * or SetupDes has to come before them; until then CreateDES throws. Padding runs to the next
 * multiple of 8, and CalcDataLen recovers the real length by searching backwards for its marker
 * byte. Outgoing frames are built in one reused buffer, so calls on the same object must not
 * overlap.
 */
#include "net/ProtoEncrypt.h"

#include <fmt/format.h>

#include <cstring>
#include <stdexcept>

#include "engine/core/Settings.h"
#include "engine/crypto/Rsa.h"
#include "engine/crypto/SecureRandom.h"
#include "net/RSADERParser.h"

// Padding takes 1 to 8 bytes, so the first pad bytes of this array are a complete padding for
// whatever length is needed.
const uint8_t ProtoEncrypt::kPandding[8] = {0x80, 0, 0, 0, 0, 0, 0, 0};

namespace {

// Rethrows a parse failure as CryptoError with the setting's name in it, because the parser's own
// message mentions only the offending character.
ProtoEncrypt::Bytes HexSetting(const char* key, const char* defaultValue) {
    const std::string text = Engine::Settings::instance().GetString(key, defaultValue);
    try {
        return RSADERParser::HexStringToBytes(text);
    } catch (const std::exception& e) {
        throw Engine::CryptoError(fmt::format("the setting {0} is not hexadecimal: {1}", key, e.what()));
    }
}

// The signs are tested first, since a negative value cast to size_t would become huge, and the sum
// is made in size_t so that two large int32 values cannot overflow. A range may end exactly at
// size: with 16 bytes, offset 8 and len 8 pass, len 9 throws.
void CheckRange(std::size_t size, int32_t offset, int32_t len, const char* what) {
    if (offset < 0 || len < 0 || static_cast<std::size_t>(offset) + static_cast<std::size_t>(len) > size) {
        throw std::out_of_range(fmt::format("proto Encrypt : {0} : {1} bytes from {2} outside the {3} given",
                                            what, len, offset, size));
    }
}

}  // namespace

ProtoEncrypt::ProtoEncrypt() : m_outBuffer(1024), m_outBuffer_Capacity(1024) {
    try {
        kPublicKey = HexSetting(kPublicKeySetting, kDefaultPublicKey);
    } catch (const std::exception& e) {
        // Reported when the key is used: the cipher is idle unless someone runs the key exchange.
        m_publicKeyError = e.what();
    }
}

ProtoEncrypt::Bytes ProtoEncrypt::StorageKey() {
    Bytes key = HexSetting(kStorageKeySetting, kDefaultStorageKey);
    // A DES key is 8 bytes, so a value that is good hexadecimal but of another length is refused
    // here, where the setting can still be named.
    if (key.size() != 8) {
        throw Engine::CryptoError(
            fmt::format("the setting {0} must hold 8 bytes, it holds {1}", kStorageKeySetting, key.size()));
    }
    return key;
}

ProtoEncrypt::Bytes ProtoEncrypt::Init(const Bytes* rsa_public_key) {
    // The error kept by the constructor matters only for the built-in key; a caller who passes a
    // key is not stopped by it.
    if (!rsa_public_key && !m_publicKeyError.empty()) throw Engine::CryptoError(m_publicKeyError);
    // Decoding comes before SetupDes, so a key that cannot be decoded leaves the current session
    // key in place.
    const Bytes der = DecodePublicKey(rsa_public_key ? *rsa_public_key : kPublicKey);
    SetupDes(GenDesKey());
    const Bytes block = RsaEncrypt(der, *m_des_key);
    // The length prefix has two bytes, hence the limit of 65535. A 512-bit RSA key gives a 64-byte
    // block: the frame is 00 40 and the block, 66 bytes in all.
    if (block.size() > 0xFFFF) throw Engine::CryptoError("the RSA block does not fit a frame");
    Bytes frame(block.size() + 2);
    frame[0] = static_cast<uint8_t>(block.size() >> 8);
    frame[1] = static_cast<uint8_t>(block.size() & 0xFF);
    std::memcpy(frame.data() + 2, block.data(), block.size());
    return frame;
}

ProtoEncrypt::Bytes ProtoEncrypt::DecodePublicKey(const Bytes& key) {
    if (key.empty() || key.size() % 8 != 0) {
        throw Engine::CryptoError(
            fmt::format("a stored public key is whole 8-byte blocks; this one has {0} bytes", key.size()));
    }
    Engine::DesEcb des(StorageKey());
    Bytes plain = des.Decrypt(key);
    const int32_t n = CalcDataLen(plain);
    // Without a valid padding the plain text is kept whole. The DER decoder goes by the element's
    // own length and ignores what follows it.
    if (n >= 0) plain.resize(static_cast<std::size_t>(n));
    return plain;
}

ProtoEncrypt::Bytes ProtoEncrypt::EncodePublicKey(const Bytes& der, const Bytes& storageKey) {
    Bytes padded = der;
    // A length that is already a multiple of 8 gets a full extra block, so the marker is there in
    // every case: 94 bytes get 2, 96 bytes get 8.
    const std::size_t pad = 8 - der.size() % 8;
    padded.insert(padded.end(), kPandding, kPandding + pad);
    Engine::DesEcb des(storageKey);
    return des.Encrypt(padded);
}

ProtoEncrypt::Bytes ProtoEncrypt::GenDesKey() {
    return Engine::SecureRandom::Bytes(8);
}

void ProtoEncrypt::SetupDes(const Bytes& key) {
    // The cipher is built before either member changes, so if its constructor throws, the old key
    // and the old cipher stay together. Replacing both also keeps Des() from using a cipher made
    // for an earlier key.
    auto des = std::make_unique<Engine::DesEcb>(key);
    m_des_key = key;
    m_des = std::move(des);
}

ProtoEncrypt::Bytes ProtoEncrypt::RsaEncrypt(const Bytes& rsaKey, const Bytes& data) {
    return RSADERParser::CreateEncoder(rsaKey)->Encrypt(data);
}

std::unique_ptr<Engine::DesEcb> ProtoEncrypt::CreateDES() const {
    if (!m_des_key) throw Engine::CryptoError("proto Encrypt : no session key yet (Init or SetupDes first)");
    return std::make_unique<Engine::DesEcb>(*m_des_key);
}

Engine::DesEcb& ProtoEncrypt::Des() {
    // m_des is empty only before SetupDes, and then CreateDES throws, so callers get a CryptoError
    // instead of a null cipher.
    if (!m_des) m_des = CreateDES();
    return *m_des;
}

// The integer division rounds down before the 8 is added: 0 and 5 give 8, while 8 gives 16.
int32_t ProtoEncrypt::CalcPanddingDataLen(int32_t dataLen) {
    return dataLen / 8 * 8 + 8;
}

int32_t ProtoEncrypt::Encrypt(const Bytes& data, int32_t dataOffset, int32_t dataLen, Bytes& outBuff,
                              int32_t outBuffOffset) {
    CheckRange(data.size(), dataOffset, dataLen, "Encrypt");
    const int32_t padded = CalcPanddingDataLen(dataLen);
    // A bad input range throws, but too little room for the output is an ordinary answer. The room
    // needed is the padded size: 8 data bytes take 16.
    if (outBuffOffset < 0 ||
        static_cast<std::size_t>(outBuffOffset) + static_cast<std::size_t>(padded) > outBuff.size()) {
        return -1;
    }
    // Padding goes into a scratch copy, which leaves data untouched and lets data and outBuff be
    // the same vector.
    Bytes block(static_cast<std::size_t>(padded));
    if (dataLen > 0) std::memcpy(block.data(), data.data() + dataOffset, static_cast<std::size_t>(dataLen));
    std::memcpy(block.data() + dataLen, kPandding, static_cast<std::size_t>(padded - dataLen));
    return static_cast<int32_t>(Des().Encrypt(block.data(), block.size(), outBuff.data() + outBuffOffset));
}

// Grows only. The buffer is replaced, not extended, so its contents are lost and a pointer handed
// out earlier by EncryptProtoBeforeSend becomes invalid.
bool ProtoEncrypt::CheckOutBufferCapacity(int32_t needCapacity) {
    if (m_outBuffer_Capacity < needCapacity) {
        m_outBuffer = Bytes(static_cast<std::size_t>(needCapacity));
        m_outBuffer_Capacity = needCapacity;
    }
    return true;
}

int32_t ProtoEncrypt::EncryptProtoBeforeSend(SpStream& inputStream, const uint8_t*& outBuff) {
    if (inputStream.Offset() != 0 || inputStream.Length() < 2) {
        throw std::invalid_argument("proto Encrypt : EncryptProtoBeforeSend : the stream holds no frame");
    }
    // The two placeholder bytes are not enciphered. A stream of 12 bytes has n = 10 and pad = 6,
    // so 16 bytes are enciphered and the frame is 18 long.
    const int32_t n = inputStream.Length() - 2;
    const int32_t pad = 8 - n % 8;
    // The padding has to follow the body directly, wherever the stream's position was. It stays in
    // the stream, so passing the same stream again would pad it a second time.
    inputStream.Position(inputStream.Tail());
    inputStream.Write(kPandding, pad);
    const int32_t padded = n + pad;
    // As padded is a multiple of 8, the largest that passes is 65528, which means a body of at
    // most 65527 bytes.
    if (padded > 0xFFFF) throw std::length_error("proto Encrypt : the enciphered body does not fit a frame");
    CheckOutBufferCapacity(padded + 2);
    const int32_t d = static_cast<int32_t>(
        Des().Encrypt(inputStream.Data() + 2, static_cast<std::size_t>(padded), m_outBuffer.data() + 2));
    m_outBuffer[0] = static_cast<uint8_t>(d >> 8);
    m_outBuffer[1] = static_cast<uint8_t>(d & 0xFF);
    outBuff = m_outBuffer.data();
    return d + 2;
}

ProtoEncrypt::Bytes ProtoEncrypt::Decrypt(const Bytes& data, int32_t offset, int32_t len) {
    CheckRange(data.size(), offset, len, "Decrypt");
    if (len % 8 != 0)
        throw std::invalid_argument(fmt::format("proto Encrypt : Decrypt : len % 8 != 0 len={0}", len));
    // Uses a cipher of its own, not the one cached by Des().
    auto des = CreateDES();
    Bytes out(static_cast<std::size_t>(len));
    des->Decrypt(data.data() + offset, out.size(), out.data());
    return out;
}

std::shared_ptr<SpStream> ProtoEncrypt::DecryptAsSpStream(const Bytes* data, int32_t offset, int32_t len) {
    if (len % 8 != 0) {
        throw std::invalid_argument(
            fmt::format("proto Encrypt : DecryptAsSpStream : len % 8 != 0 len={0}", len));
    }
    if (!data) throw std::invalid_argument("proto Encrypt : DecryptAsSpStream : data == null");
    CheckRange(data->size(), offset, len, "DecryptAsSpStream");
    Bytes plain(static_cast<std::size_t>(len));
    Des().Decrypt(data->data() + offset, plain.size(), plain.data());
    // The length is worked out before plain is moved into the stream. The stream receives the
    // whole deciphered buffer, with the padding still behind the first n bytes.
    const int32_t n = CalcDataLen(plain.data(), len);
    return std::make_shared<SpStream>(std::move(plain), 0, len, n < 0 ? 0 : n);
}

int32_t ProtoEncrypt::CalcDataLen(const uint8_t* data, int32_t dataLen) {
    if (!data || dataLen < 8) return -1;
    // Only the last 8 bytes are searched, as a padding is never longer. With 16 bytes ending in 80
    // 00 00 the answer is 13; eight zeros, or another last non-zero byte, give -1. An answer of 0
    // is valid and means an empty body.
    for (int32_t i = dataLen - 1; i >= dataLen - 8; --i) {
        if (data[i] == 0) continue;
        return data[i] == 0x80 ? i : -1;
    }
    return -1;
}

int32_t ProtoEncrypt::CalcDataLen(const Bytes& data) {
    return CalcDataLen(data.data(), static_cast<int32_t>(data.size()));
}

// For data that may be unpadded: where CalcDataLen answers -1, the full size is returned.
int32_t ProtoEncrypt::SCalcDataLen(const Bytes& data) {
    const int32_t n = CalcDataLen(data);
    return n < 0 ? static_cast<int32_t>(data.size()) : n;
}
