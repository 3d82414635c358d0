#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <system_error>

#include "engine/io/IoError.h"
#include "engine/io/IoService.h"

namespace Engine {

class TcpListener;

// An IPv4 TCP socket: asynchronous connect (host names are resolved), receive and send, whose
// completions run on the service's thread, and a blocking send bounded by a time-out. A listener
// hands out accepted ones.
//
// The object is not locked: its owner serialises the calls (one thread at a time), while the
// completions may run on the service thread at any moment. No handler is ever called while the
// socket's own lock is held, so a handler may take its owner's locks even while the owner is closing
// or destroying the socket.
class TcpSocket {
public:
    using ConnectHandler = std::function<void(std::error_code)>;
    using TransferHandler = std::function<void(std::error_code, std::size_t)>;
    using ReceiveHandler = TransferHandler;

    explicit TcpSocket(IoService& service = IoService::Shared());
    ~TcpSocket();
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;

    // Creates the operating-system socket; throws std::system_error when it cannot.
    void Open();
    bool IsOpen() const;
    // The operating-system handle, -1 when closed.
    int NativeHandle();
    // The peer's port, -1 when not connected.
    int RemotePort() const;

    // Resolves host (a name or a dotted address) and connects to its first IPv4 address. The handler
    // runs once on the service thread, with an empty code on success.
    void AsyncConnect(const std::string& host, int port, ConnectHandler handler);
    // Reads at most size bytes into data; the handler gets the count. End of stream is
    // IoError::EndOfStream.
    void AsyncReceive(std::uint8_t* data, std::size_t size, ReceiveHandler handler);
    // Writes all size bytes; the caller keeps them alive until the handler has run. At most one such
    // send is pending at a time.
    void AsyncSend(const std::uint8_t* data, std::size_t size, TransferHandler handler);
    // Writes all bytes, waiting for room at most `timeout` in all; std::errc::timed_out when it ran out.
    // With `more`, the system may hold the bytes back to join them with later ones, until a send
    // without it or Push().
    std::error_code Send(const std::uint8_t* data, std::size_t size, std::chrono::milliseconds timeout,
                         bool more = false);
    // Transmits whatever sends with `more` left held back.
    std::error_code Push();
    // Shuts both directions down and closes; pending operations complete with
    // std::errc::operation_canceled. Answers the first failure (the socket is closed either way).
    std::error_code ShutdownAndClose();

private:
    friend class TcpListener;
    // Shared with the pending completions, so a completion never outlives what it touches.
    struct Impl;
    explicit TcpSocket(std::shared_ptr<Impl> impl);
    std::shared_ptr<Impl> m_impl;
};

// A listening IPv4 TCP socket that hands out the connections it accepts as TcpSockets.
class TcpListener {
public:
    using AcceptHandler = std::function<void(std::error_code, std::unique_ptr<TcpSocket>)>;

    explicit TcpListener(IoService& service = IoService::Shared());
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    // Binds host (a dotted address) and port (0: the system picks a free one) and listens with room
    // for `backlog` connections not yet accepted; throws std::system_error when it cannot.
    void Listen(const std::string& host, int port, int backlog = 128);
    // The bound port, 0 before Listen.
    int port() const;
    // Accepts one connection; the handler runs on the service thread with the socket (no-delay set),
    // or with an error and no socket (std::errc::operation_canceled once closed).
    void AsyncAccept(AcceptHandler handler);
    // Stops listening; a pending accept completes with std::errc::operation_canceled.
    void Close();

private:
    struct Impl;
    std::shared_ptr<Impl> m_impl;
};

}  // namespace Engine
