#include "engine/io/TcpSocket.h"

#include <poll.h>
#include <sys/socket.h>

#include <asio/ip/address_v4.hpp>

#include <cerrno>

namespace Engine {

using asio::ip::tcp;

struct TcpSocket::Impl {
    explicit Impl(IoService& s) : service(s), socket(s.context()) {}
    IoService& service;
    std::mutex lock;  // the socket object itself; the resolver's completion uses it too
    tcp::socket socket;
    std::shared_ptr<tcp::resolver> resolver;
};

TcpSocket::TcpSocket(IoService& service) : m_impl(std::make_shared<Impl>(service)) {}

TcpSocket::~TcpSocket() {
    ShutdownAndClose();
}

bool TcpSocket::IsOpen() const {
    std::lock_guard guard(m_impl->lock);
    return m_impl->socket.is_open();
}

void TcpSocket::Open() {
    std::lock_guard guard(m_impl->lock);
    if (m_impl->socket.is_open()) return;
    std::error_code ec;
    m_impl->socket.open(tcp::v4(), ec);
    if (ec) throw std::system_error(ec, "cannot create the socket");
    // Frames are small and answered one by one; waiting to fill segments only adds latency.
    m_impl->socket.set_option(tcp::no_delay(true), ec);
}

int TcpSocket::NativeHandle() {
    std::lock_guard guard(m_impl->lock);
    return m_impl->socket.is_open() ? static_cast<int>(m_impl->socket.native_handle()) : -1;
}

void TcpSocket::AsyncConnect(const std::string& host, int port, ConnectHandler handler) {
    if (port < 0 || port > 65535) {
        throw std::system_error(std::make_error_code(std::errc::invalid_argument),
                                "port out of range: " + std::to_string(port));
    }
    std::lock_guard guard(m_impl->lock);
    if (!m_impl->socket.is_open()) throw std::system_error(asio::error::bad_descriptor, "connect");
    std::error_code ec;
    asio::ip::address_v4 address = asio::ip::make_address_v4(host, ec);
    if (!ec) {
        m_impl->socket.async_connect(
            tcp::endpoint(address, static_cast<unsigned short>(port)),
            [impl = m_impl, handler = std::move(handler)](std::error_code e) { handler(e); });
        return;
    }
    // A host name: resolve it first, then connect to its first IPv4 address.
    auto resolver = std::make_shared<tcp::resolver>(m_impl->service.context());
    m_impl->resolver = resolver;
    resolver->async_resolve(tcp::v4(), host, std::to_string(port),
                            [impl = m_impl, resolver, handler = std::move(handler)](
                                std::error_code e, tcp::resolver::results_type results) {
                                if (!e && results.empty()) e = asio::error::host_not_found;
                                if (e) {
                                    handler(e);
                                    return;
                                }
                                std::lock_guard guard(impl->lock);
                                if (!impl->socket.is_open()) {
                                    handler(asio::error::operation_aborted);
                                    return;
                                }
                                impl->socket.async_connect(
                                    results.begin()->endpoint(),
                                    [impl, handler](std::error_code e2) { handler(e2); });
                            });
}

void TcpSocket::AsyncReceive(std::uint8_t* data, std::size_t size, ReceiveHandler handler) {
    std::lock_guard guard(m_impl->lock);
    m_impl->socket.async_read_some(
        asio::buffer(data, size),
        [impl = m_impl, handler = std::move(handler)](std::error_code e, std::size_t n) { handler(e, n); });
}

std::error_code TcpSocket::Send(const std::uint8_t* data, std::size_t size,
                                std::chrono::milliseconds timeout) {
    int fd;
    {
        std::lock_guard guard(m_impl->lock);
        if (!m_impl->socket.is_open()) return asio::error::bad_descriptor;
        fd = static_cast<int>(m_impl->socket.native_handle());
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::size_t sent = 0;
    while (sent < size) {
        ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return {errno, std::system_category()};
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::make_error_code(std::errc::timed_out);
        pollfd p{fd, POLLOUT, 0};
        int r = ::poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno != EINTR) return {errno, std::system_category()};
        if (r == 0) return std::make_error_code(std::errc::timed_out);
    }
    return {};
}

std::error_code TcpSocket::ShutdownAndClose() {
    std::lock_guard guard(m_impl->lock);
    std::error_code first;
    if (m_impl->resolver) {
        m_impl->resolver->cancel();
        m_impl->resolver.reset();
    }
    if (!m_impl->socket.is_open()) return first;
    std::error_code ec;
    m_impl->socket.shutdown(tcp::socket::shutdown_both, ec);
    // A socket that never connected cannot be shut down; that is no failure of closing it.
    if (ec && ec != asio::error::not_connected) first = ec;
    m_impl->socket.close(ec);
    if (ec && !first) first = ec;
    return first;
}

}  // namespace Engine
