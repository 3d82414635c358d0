#include "luahost/AESEncrypt.h"

#include <memory>

#include "engine/core/Settings.h"
#include "engine/crypto/Aes.h"

namespace {

// The prepared key of the last key used on this thread: scripts are read one after another under one
// key, so each is left with only its own blocks to work through.
Engine::Crypto::Aes256EcbKey& PreparedKey(std::string_view key) {
    thread_local std::unique_ptr<Engine::Crypto::Aes256EcbKey> prepared;
    if (!prepared || !prepared->Is(key)) {
        prepared.reset();
        prepared = std::make_unique<Engine::Crypto::Aes256EcbKey>(key);
    }
    return *prepared;
}

}  // namespace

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
    return PreparedKey(key).Encrypt(bytes);
}

std::vector<std::uint8_t> AESEncrypt::Decrypt(std::span<const std::uint8_t> bytes, std::string_view key) {
    return PreparedKey(key).Decrypt(bytes);
}
