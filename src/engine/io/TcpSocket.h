#pragma once

#include <asio/ip/tcp.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

#include "engine/io/IoService.h"

namespace Engine {

// An IPv4 TCP client socket: asynchronous connect (host names are resolved) and receive, whose
// completions run on the service's thread, and a blocking send bounded by a time-out.
//
// The object is not locked: its owner serialises the calls (one thread at a time), while the
// completions may run on the service thread at any moment.
class TcpSocket {
public:
    using ConnectHandler = std::function<void(std::error_code)>;
    using ReceiveHandler = std::function<void(std::error_code, std::size_t)>;

    explicit TcpSocket(IoService& service = IoService::Shared());
    ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // Creates the operating-system socket; throws std::system_error when it cannot.
    void Open();
    bool IsOpen() const;
    // The operating-system handle, -1 when closed.
    int NativeHandle();

    // Resolves host (a name or a dotted address) and connects to its first IPv4 address. The handler
    // runs once on the service thread, with an empty code on success.
    void AsyncConnect(const std::string& host, int port, ConnectHandler handler);
    // Reads at most size bytes into data; the handler gets the count. End of stream is
    // asio::error::eof.
    void AsyncReceive(std::uint8_t* data, std::size_t size, ReceiveHandler handler);
    // Writes all bytes, waiting for room at most `timeout` in all; std::errc::timed_out when it ran out.
    std::error_code Send(const std::uint8_t* data, std::size_t size, std::chrono::milliseconds timeout);
    // Shuts both directions down and closes; pending operations complete with operation_aborted.
    // Answers the first failure (the socket is closed either way).
    std::error_code ShutdownAndClose();

private:
    // Shared with the pending completions, so a completion never outlives what it touches.
    struct Impl;
    std::shared_ptr<Impl> m_impl;
};

}  // namespace Engine
