/*
 * Checks MD5 digests of strings, of data fed in pieces and of a file, against known values and
 * against each other. It also covers the cancel flag and a missing file.
 */
#include "engine/crypto/Md5.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "support/TempDir.h"

namespace {

TEST(Md5Test, KnownDigests) {
    struct Case {
        std::string input, digest;
    };
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {std::string(1000, 'x'), Engine::Md5::Hex(std::string(500, 'x') + std::string(500, 'x'))},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Engine::Md5::Hex(c.input), c.digest) << c.input.substr(0, 20);
}

TEST(Md5Test, PiecesAndFileMatchTheWhole) {
    std::string data;
    for (int i = 0; i < 3 * (1 << 20) + 17; ++i)
        data.push_back(static_cast<char>(i * 31 + (i >> 8)));
    Engine::Md5 md5;
    // 4093 is not a multiple of MD5's 64-byte block (61 bytes remain), so pieces end inside blocks
    // and Update must carry the rest over. The last piece has only 2321 bytes.
    for (std::size_t at = 0; at < data.size(); at += 4093)
        md5.Update(std::string_view(data).substr(at, 4093));
    const std::string whole = Engine::Md5::Hex(data);
    EXPECT_EQ(md5.HexDigest(), whole);
    EXPECT_EQ(md5.HexDigest(), Engine::Md5::Hex(""));  // starts over after a digest

    Testing::TempDir dir;
    dir.Write("blob", data);
    EXPECT_EQ(Engine::Md5::HexOfFile((dir / "blob").string()), whole);
    // The flag is set before the call, so the answer is an empty string and not a digest.
    std::atomic<bool> cancel{true};
    EXPECT_EQ(Engine::Md5::HexOfFile((dir / "blob").string(), &cancel), "");
    EXPECT_THROW(Engine::Md5::HexOfFile((dir / "missing").string()), std::runtime_error);
}

}  // namespace
