#include "luahost/AESEncrypt.h"

#include "engine/core/Settings.h"
#include "engine/crypto/Aes.h"

std::string AESEncrypt::Key() {
    return Engine::Settings::instance().GetString(kKeySetting, kDefaultKey);
}

std::vector<std::uint8_t> AESEncrypt::Encrypt(std::span<const std::uint8_t> bytes) {
    return Encrypt(bytes, Key());
}

std::vector<std::uint8_t> AESEncrypt::Decrypt(std::span<const std::uint8_t> bytes) {
    return Decrypt(bytes, Key());
}

std::vector<std::uint8_t> AESEncrypt::Encrypt(std::span<const std::uint8_t> bytes, std::string_view key) {
    return Engine::Crypto::Aes256Ecb::Encrypt(bytes, key);
}

std::vector<std::uint8_t> AESEncrypt::Decrypt(std::span<const std::uint8_t> bytes, std::string_view key) {
    return Engine::Crypto::Aes256Ecb::Decrypt(bytes, key);
}
