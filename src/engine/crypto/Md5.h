#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace Engine {

// MD5 over a stream of bytes, through OpenSSL. Answers the digest as 32 lower-case hexadecimal digits.
class Md5 {
public:
    Md5();
    ~Md5();
    Md5(const Md5&) = delete;
    Md5& operator=(const Md5&) = delete;

    void Update(const void* data, std::size_t size);
    void Update(std::string_view data) { Update(data.data(), data.size()); }
    // The digest of everything given so far; the object then starts over.
    std::string HexDigest();

    static std::string Hex(std::string_view data);
    // The digest of a whole file, read in large blocks. Throws std::runtime_error naming the file when
    // it cannot be read. When `cancel` becomes true the read stops and the answer is empty.
    static std::string HexOfFile(const std::string& path, const std::atomic<bool>* cancel = nullptr);

private:
    struct Context;
    std::unique_ptr<Context> m_ctx;
};

}  // namespace Engine
