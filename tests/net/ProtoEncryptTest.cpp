/*
 * Runs the packet cipher and the DER key parser against freshly generated RSA keys and small
 * hand-made inputs. A cipher gets its DES key either from Init, which also returns that key
 * enciphered with RSA as a length-prefixed frame, or from SetupDes with fixed bytes; decrypting
 * before either one throws. Encrypt pads a body to whole blocks, and DecryptAsSpStream finds the
 * padding again and strips it. The parser tests then check lengths, dumps and broken DER.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/crypto/Des.h"
#include "engine/crypto/Rsa.h"
#include "net/ProtoEncrypt.h"
#include "net/RSADERParser.h"

namespace {

using Bytes = std::vector<uint8_t>;

TEST(ProtoEncrypt, KeyExchangeCarriesTheSessionKeyUnderTheServersKey) {
    Engine::RsaKey::KeyPair pair = Engine::RsaKey::Generate(1024);
    // Init takes the encoded form, not plain DER, so the round trip is checked first: a failure
    // further down then lies in the exchange and not in the storage step.
    Bytes stored = ProtoEncrypt::EncodePublicKey(pair.publicDer, ProtoEncrypt::StorageKey());
    EXPECT_EQ(ProtoEncrypt::DecodePublicKey(stored), pair.publicDer);

    ProtoEncrypt cipher;
    Bytes frame = cipher.Init(&stored);
    ASSERT_EQ(frame.size(), 128u + 2);
    // The prefix is big-endian and counts only what follows it: a 1024-bit modulus gives a
    // 128-byte block, so the two bytes read 0 and 128.
    EXPECT_EQ(frame[0] * 256 + frame[1], 128);
    Bytes block(frame.begin() + 2, frame.end());
    Bytes key = RSADERParser::CreateDecoder(pair.privateDer)->Decrypt(block);
    ASSERT_TRUE(cipher.desKey().has_value());
    EXPECT_EQ(key, *cipher.desKey());

    // Each Init makes a new key.
    cipher.Init(&stored);
    EXPECT_NE(key, *cipher.desKey());
}

TEST(ProtoEncrypt, TheBuiltInKeyIsAUsablePublicKey) {
    ProtoEncrypt cipher;
    EXPECT_EQ(cipher.publicKey().size(), 96u);
    Bytes frame = cipher.Init();
    EXPECT_EQ(frame.size(), 64u + 2);  // a 512-bit key
}

TEST(ProtoEncrypt, PaddingLengths) {
    ProtoEncrypt cipher;
    cipher.SetupDes({1, 2, 3, 4, 5, 6, 7, 8});
    // Padding adds at least one byte, so the padded length is (n / 8 + 1) * 8: 7 still fits in 8,
    // while a full block of 8 grows to 16.
    for (auto [n, expected] : std::vector<std::pair<int, int>>{{0, 8}, {7, 8}, {8, 16}, {13, 16}}) {
        Bytes data(static_cast<size_t>(n), 0x41), out(32);
        EXPECT_EQ(ProtoEncrypt::CalcPanddingDataLen(n), expected);
        EXPECT_EQ(cipher.Encrypt(data, 0, n, out, 0), expected);
        auto plain = cipher.DecryptAsSpStream(&out, 0, expected);
        EXPECT_EQ(plain->Length(), n);
    }
    // Seven bytes need eight after padding, so this output is one short. Encrypt answers -1 and
    // must leave the buffer untouched.
    Bytes small(7);
    EXPECT_EQ(cipher.Encrypt(Bytes(7), 0, 7, small, 0), -1);
    EXPECT_EQ(small, Bytes(7));
}

TEST(ProtoEncrypt, FrameEncryptionRoundTrips) {
    ProtoEncrypt cipher;
    cipher.SetupDes({9, 8, 7, 6, 5, 4, 3, 2});
    SpStream frame(64);
    // These two bytes hold the place of the length prefix. The 13-byte body pads to 16, so 18
    // bytes come back and the prefix reads 16.
    frame.Write(static_cast<uint8_t>(0));
    frame.Write(static_cast<uint8_t>(0));
    const Bytes body{'t', 'h', 'i', 'r', 't', 'e', 'e', 'n', ' ', 'b', 'y', 't', 'e'};
    frame.Write(body);
    const uint8_t* out = nullptr;
    ASSERT_EQ(cipher.EncryptProtoBeforeSend(frame, out), 18);
    EXPECT_EQ(out[0] * 256 + out[1], 16);
    Bytes enciphered(out + 2, out + 18);
    auto plain = cipher.DecryptAsSpStream(&enciphered, 0, 16);
    EXPECT_EQ(Bytes(plain->Data(), plain->Data() + plain->Tail()), body);
    // Unlike DecryptAsSpStream, Decrypt keeps the padding, hence 16 bytes and not 13.
    EXPECT_EQ(cipher.Decrypt(enciphered, 0, 16).size(), 16u);
}

TEST(ProtoEncrypt, BadPaddingAndBadArguments) {
    EXPECT_EQ(ProtoEncrypt::CalcDataLen(Bytes(16, 0)), -1);
    // With no marker to be found, CalcDataLen reports -1 where SCalcDataLen returns the whole
    // length.
    EXPECT_EQ(ProtoEncrypt::SCalcDataLen(Bytes(16, 0)), 16);
    EXPECT_EQ(ProtoEncrypt::CalcDataLen(Bytes{1, 2, 3, 4, 5, 6, 7, 0x81}), -1);
    EXPECT_EQ(ProtoEncrypt::CalcDataLen(Bytes{1, 2, 3, 0x80, 0, 0, 0, 0}), 3);
    EXPECT_EQ(ProtoEncrypt::CalcDataLen(Bytes{0x80}), -1);

    ProtoEncrypt cipher;
    Bytes data(16);
    EXPECT_THROW(cipher.DecryptAsSpStream(&data, 0, 16), Engine::CryptoError);  // no key yet
    const Bytes key{1, 1, 1, 1, 1, 1, 1, 1};
    cipher.SetupDes(key);
    // Plain texts of known padding, enciphered with the same key: a body ends at its 0x80 marker
    // followed only by zeros in the last block; without such a marker the body is empty.
    Engine::DesEcb raw(key);
    const std::vector<std::pair<Bytes, int>> plains = {
        {Bytes(8, 0x41), 0},                                            // no marker at all
        {Bytes(16, 0), 0},                                              // zeros only
        {Bytes{1, 2, 3, 4, 5, 6, 7, 0x81}, 0},                          // a last byte that is no marker
        {Bytes{1, 2, 3, 0x80, 0, 0, 0, 0}, 3},                          // marker inside the block
        {Bytes{1, 2, 3, 4, 5, 6, 7, 8, 0x80, 0, 0, 0, 0, 0, 0, 0}, 8},  // marker opens the last block
        {Bytes{0x80, 0, 0, 0, 0, 0, 0, 0, 9, 9, 9, 9, 9, 9, 9, 9}, 0},  // marker outside the last block
    };
    for (const auto& [plain, expected] : plains) {
        // The cipher's own Encrypt would append a proper marker, so the malformed endings can only
        // be made with the bare DES object.
        const Bytes enciphered = raw.Encrypt(plain);
        auto stream = cipher.DecryptAsSpStream(&enciphered, 0, static_cast<int32_t>(enciphered.size()));
        EXPECT_EQ(stream->Length(), expected) << plain.size() << " bytes ending " << int(plain.back());
    }
    try {
        cipher.DecryptAsSpStream(&data, 0, 12);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "proto Encrypt : DecryptAsSpStream : len % 8 != 0 len=12");
    }
    EXPECT_THROW(cipher.DecryptAsSpStream(nullptr, 0, 8), std::invalid_argument);
    // The length 8 is a whole block, but 16 + 8 runs past the 16 bytes, which is a range error and
    // not a bad argument.
    EXPECT_THROW(cipher.DecryptAsSpStream(&data, 16, 8), std::out_of_range);
}

TEST(ProtoEncrypt, OutputBufferGrowsToExactlyWhatIsNeeded) {
    ProtoEncrypt cipher;
    EXPECT_EQ(cipher.outBufferCapacity(), 1024);
    cipher.CheckOutBufferCapacity(3000);
    EXPECT_EQ(cipher.outBufferCapacity(), 3000);
    // A smaller request never shrinks the buffer.
    cipher.CheckOutBufferCapacity(10);
    EXPECT_EQ(cipher.outBufferCapacity(), 3000);
}

TEST(RSADERParser, LengthsHexAndDumps) {
    // 0x82 says that two length bytes follow: 1 * 256 + 0 = 256. The 0x83 below announces three,
    // which the parser refuses.
    Bytes bytes{0x82, 0x01, 0x00};
    RSADERParser::Reader reader(bytes.data(), bytes.size());
    EXPECT_EQ(RSADERParser::DERGetNLength(reader), 256);
    Bytes bad{0x83, 0, 0, 0};
    RSADERParser::Reader badReader(bad.data(), bad.size());
    try {
        RSADERParser::DERGetNLength(badReader);
        FAIL();
    } catch (const DERError& e) {
        EXPECT_STREQ(e.what(), "DERGetNLength Unexpected length");
    }
    EXPECT_EQ(RSADERParser::HexStringToBytes("0A1B"), (Bytes{0x0A, 0x1B}));
    EXPECT_EQ(RSADERParser::BytesToHexString({0x0A, 0xFF}), "0AFF");
    EXPECT_THROW(RSADERParser::HexStringToBytes("zz"), std::invalid_argument);
    // SEQUENCE { INTEGER 5, SEQUENCE {} }
    auto n = RSADERParser::DERDecode(Bytes{0x30, 0x05, 0x02, 0x01, 0x05, 0x30, 0x00}, 0);
    // Tags are printed in decimal, so 0x30 shows as 48, while content is printed as hex.
    EXPECT_EQ(RSADERParser::DERDump(n), "{tag:48,constructed:[{tag:2,content:05},{tag:48,constructed:[]}]}");
}

TEST(RSADERParser, TruncatedOrHostileKeysAreErrorsNotReads) {
    Engine::RsaKey::KeyPair pair = Engine::RsaKey::Generate(512);
    auto params = RSADERParser::ParsePublicKey(pair.publicDer);
    // Only a lower bound, because DER puts a zero byte before an integer whose top bit is set,
    // which can turn 64 bytes into 65.
    EXPECT_GE(params.modulus.size(), 64u);
    EXPECT_EQ(RSADERParser::ParsePrivateKey(pair.privateDer).modulus, params.modulus);
    EXPECT_EQ(RSADERParser::ParsePublicKey(RSADERParser::BytesToHexString(pair.publicDer)).exponent,
              params.exponent);
    // Cuts run from the empty input upwards and stay below the full size, so each part lacks at
    // least one byte.
    for (std::size_t cut = 0; cut < pair.publicDer.size(); cut += 5) {
        Bytes part(pair.publicDer.begin(), pair.publicDer.begin() + static_cast<std::ptrdiff_t>(cut));
        EXPECT_THROW(RSADERParser::ParsePublicKey(part), std::exception) << cut;
    }
    // Each pair opens a SEQUENCE claiming 127 bytes, so 200 bytes nest 100 deep and promise more
    // than they hold.
    Bytes deep;
    for (int i = 0; i < 100; ++i) {
        deep.push_back(0x30);
        deep.push_back(0x7F);
    }
    EXPECT_THROW(RSADERParser::DERDecode(deep, 0), DERError);
    EXPECT_THROW(RSADERParser::DERDecode(Bytes{0x30}, 5), DERError);
}

}  // namespace
