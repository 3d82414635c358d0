#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The script cipher: AES-256 in ECB mode with PKCS#7 padding over the whole buffer. The key is the
// 32-character setting "LuaScriptKey", shared with the packer that encrypts the scripts.
class AESEncrypt {
public:
    static constexpr const char* kKeySetting = "LuaScriptKey";
    static constexpr const char* kDefaultKey = "Qr7Tz_Wm3Kx_Vp9Ln.Bd4HsYc6Jf2Gq8";

    // The key in use: the setting, else the default. A key of another length throws CryptoError.
    static std::string Key();

    static std::vector<std::uint8_t> Encrypt(std::span<const std::uint8_t> bytes);
    // Throws Engine::Crypto::CryptoError ("Length of the data to decrypt is invalid." or "Padding is
    // invalid and cannot be removed.") for bytes that are not a cipher text of this key.
    static std::vector<std::uint8_t> Decrypt(std::span<const std::uint8_t> bytes);

    static std::vector<std::uint8_t> Encrypt(std::span<const std::uint8_t> bytes, std::string_view key);
    static std::vector<std::uint8_t> Decrypt(std::span<const std::uint8_t> bytes, std::string_view key);
};
