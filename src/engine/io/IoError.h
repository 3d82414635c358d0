#pragma once

#include <string>
#include <system_error>
#include <type_traits>

namespace Engine {

// Outcomes of socket operations that have no operating-system error number. Everything else a socket
// reports is a plain system error (std::errc compares with it).
enum class IoError {
    EndOfStream = 1,  // the peer closed its side: a receive gets no more bytes
    HostNotFound,     // the name has no IPv4 address
    ResolveFailed,    // the name lookup itself failed
};

const std::error_category& IoCategory();

inline std::error_code make_error_code(IoError e) {
    return {static_cast<int>(e), IoCategory()};
}

}  // namespace Engine

template <>
struct std::is_error_code_enum<Engine::IoError> : std::true_type {};
