/*
 * Carries TCP traffic over the service's asio loop and turns asio's error codes into engine or
 * system ones. Each socket and listener keeps its asio object in a shared Impl, and each pending
 * handler holds a reference to it, so an owner may be destroyed while completions are still
 * queued. A socket is opened first and then connected, directly for a dotted address or after a
 * name lookup; accepted sockets arrive open from the listener. The mutex in Impl covers starting,
 * querying and closing, while handlers are called outside it. The blocking send bypasses asio and
 * works on the descriptor.
 */
#include "engine/io/TcpSocket.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <asio/error.hpp>
#include <asio/ip/address_v4.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/write.hpp>

#include <cerrno>
#include <mutex>

namespace Engine {

namespace Detail {
asio::io_context& ContextOf(IoService& service);  // IoService.cpp
}  // namespace Detail

namespace {

using asio::ip::tcp;

class IoErrorCategory : public std::error_category {
public:
    const char* name() const noexcept override { return "engine.io"; }
    std::string message(int value) const override {
        switch (static_cast<IoError>(value)) {
            case IoError::EndOfStream:
                return "end of stream";
            case IoError::HostNotFound:
                return "host not found";
            case IoError::ResolveFailed:
                return "host name lookup failed";
        }
        return "unknown socket error " + std::to_string(value);
    }
};

// What the event library reports in its own categories becomes an engine code or a plain system
// error, so that callers compare with IoError and std::errc alone.
std::error_code Translate(std::error_code ec) {
    if (!ec || ec.category() == std::system_category()) return ec;
    // Keeps the number and changes only the category, so a refused connection equals
    // std::errc::connection_refused and an aborted operation equals std::errc::operation_canceled.
    if (ec.category() == asio::error::get_system_category()) return {ec.value(), std::system_category()};
    if (ec == asio::error::eof) return IoError::EndOfStream;
    if (ec == asio::error::host_not_found || ec == asio::error::no_data) return IoError::HostNotFound;
    // The remaining lookup failures, such as a name server that gave no answer for now, share one
    // code.
    if (ec.category() == asio::error::get_netdb_category() ||
        ec.category() == asio::error::get_addrinfo_category())
        return IoError::ResolveFailed;
    // Engine codes, such as the HostNotFound set for an empty lookup result, pass through
    // unchanged.
    return ec;
}

// For a connect that is given up before asio has started it; callers see the same condition as for
// an aborted operation.
std::error_code Canceled() {
    return std::make_error_code(std::errc::operation_canceled);
}

}  // namespace

const std::error_category& IoCategory() {
    // Error categories are compared by address, so there must be exactly one instance.
    static const IoErrorCategory category;
    return category;
}

struct TcpSocket::Impl {
    explicit Impl(IoService& s) : service(s), socket(Detail::ContextOf(s)) {}
    // Takes over a socket that is already open and connected, so Open has nothing left to do on
    // it.
    Impl(IoService& s, tcp::socket accepted) : service(s), socket(std::move(accepted)) {}
    IoService& service;
    // Guards the socket object itself; the resolver's completion uses it too. Never held while a
    // handler runs: the handlers take their owners' locks, and owners close sockets under those.
    mutable std::mutex lock;
    tcp::socket socket;
    std::shared_ptr<tcp::resolver> resolver;
};

TcpSocket::TcpSocket(IoService& service) : m_impl(std::make_shared<Impl>(service)) {}

TcpSocket::TcpSocket(std::shared_ptr<Impl> impl) : m_impl(std::move(impl)) {}

TcpSocket::~TcpSocket() {
    ShutdownAndClose();
}

bool TcpSocket::IsOpen() const {
    std::lock_guard guard(m_impl->lock);
    return m_impl->socket.is_open();
}

void TcpSocket::Open() {
    std::lock_guard guard(m_impl->lock);
    // A second call keeps the existing socket and its connection.
    if (m_impl->socket.is_open()) return;
    std::error_code ec;
    m_impl->socket.open(tcp::v4(), ec);
    if (ec) throw std::system_error(Translate(ec), "cannot create the socket");
    // Frames are small and answered one by one; waiting to fill segments only adds latency.
    m_impl->socket.set_option(tcp::no_delay(true), ec);
}

int TcpSocket::NativeHandle() {
    std::lock_guard guard(m_impl->lock);
    return m_impl->socket.is_open() ? static_cast<int>(m_impl->socket.native_handle()) : -1;
}

int TcpSocket::RemotePort() const {
    std::lock_guard guard(m_impl->lock);
    std::error_code ec;
    // Asks the system for the peer, which fails on a closed or unconnected socket; that failure
    // becomes the -1.
    const tcp::endpoint peer = m_impl->socket.remote_endpoint(ec);
    return ec ? -1 : static_cast<int>(peer.port());
}

void TcpSocket::AsyncConnect(const std::string& host, int port, ConnectHandler handler) {
    // Checked before the cast to unsigned short below, where 65536 would wrap to 0. Errors found
    // here and in the open check are thrown to the caller, and the handler is not called.
    if (port < 0 || port > 65535) {
        throw std::system_error(std::make_error_code(std::errc::invalid_argument),
                                "port out of range: " + std::to_string(port));
    }
    std::lock_guard guard(m_impl->lock);
    if (!m_impl->socket.is_open())
        throw std::system_error(std::make_error_code(std::errc::bad_file_descriptor), "connect");
    std::error_code ec;
    asio::ip::address_v4 address = asio::ip::make_address_v4(host, ec);
    if (!ec) {
        // Asio does not call a handler from inside the starting call, so holding the lock here
        // cannot make the handler run under it.
        m_impl->socket.async_connect(
            tcp::endpoint(address, static_cast<unsigned short>(port)),
            [impl = m_impl, handler = std::move(handler)](std::error_code e) { handler(Translate(e)); });
        return;
    }
    // A host name: resolve it first, then connect to its first IPv4 address.
    auto resolver = std::make_shared<tcp::resolver>(Detail::ContextOf(m_impl->service));
    // Kept in the Impl so that ShutdownAndClose can cancel the lookup; the handler's own copy
    // keeps the resolver alive until it has run.
    m_impl->resolver = resolver;
    resolver->async_resolve(tcp::v4(), host, std::to_string(port),
                            [impl = m_impl, resolver, handler = std::move(handler)](
                                std::error_code e, tcp::resolver::results_type results) mutable {
                                // Without this, begin() below would be dereferenced on an empty
                                // list.
                                if (!e && results.empty()) e = IoError::HostNotFound;
                                if (e) {
                                    handler(Translate(e));
                                    return;
                                }
                                // Carries the outcome out of the locked block, so that the handler
                                // is called after the lock is released. Called inside, it could
                                // wait for an owner's lock while that owner waits in
                                // ShutdownAndClose for this one.
                                bool started = false;
                                {
                                    std::lock_guard guard(impl->lock);
                                    // Closed while the name was looked up: the connect is over before it
                                    // began.
                                    if (impl->socket.is_open()) {
                                        impl->socket.async_connect(
                                            results.begin()->endpoint(),
                                            [impl, handler](std::error_code e2) { handler(Translate(e2)); });
                                        started = true;
                                    }
                                }
                                if (!started) handler(Canceled());
                            });
}

void TcpSocket::AsyncReceive(std::uint8_t* data, std::size_t size, ReceiveHandler handler) {
    std::lock_guard guard(m_impl->lock);
    // Completes as soon as some bytes are there, so a message may arrive in several pieces. The
    // buffer is not copied and must stay valid until the handler runs.
    m_impl->socket.async_read_some(asio::buffer(data, size),
                                   [impl = m_impl, handler = std::move(handler)](
                                       std::error_code e, std::size_t n) { handler(Translate(e), n); });
}

void TcpSocket::AsyncSend(const std::uint8_t* data, std::size_t size, TransferHandler handler) {
    std::lock_guard guard(m_impl->lock);
    // Repeats partial writes until all bytes are out or an error occurs; n then tells how many
    // went. A second send started meanwhile could mix its bytes into this one's.
    asio::async_write(m_impl->socket, asio::buffer(data, size),
                      [impl = m_impl, handler = std::move(handler)](std::error_code e, std::size_t n) {
                          handler(Translate(e), n);
                      });
}

std::error_code TcpSocket::Send(const std::uint8_t* data, std::size_t size, std::chrono::milliseconds timeout,
                                bool more) {
    int fd;
    {
        std::lock_guard guard(m_impl->lock);
        if (!m_impl->socket.is_open()) return std::make_error_code(std::errc::bad_file_descriptor);
        fd = static_cast<int>(m_impl->socket.native_handle());
    }
    // One deadline for the whole call: with a time-out of 500 ms, a first wait of 300 ms leaves at
    // most 200 ms for the rest.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::size_t sent = 0;
    while (sent < size) {
        // MSG_NOSIGNAL turns a write to a broken connection into EPIPE instead of a process
        // signal. MSG_DONTWAIT makes a full buffer answer EAGAIN, so that waiting happens only in
        // the poll below, where the deadline applies.
        ssize_t n = ::send(fd, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT | (more ? MSG_MORE : 0));
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return {errno, std::system_category()};
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                          std::chrono::steady_clock::now());
        // Checked after an attempt to send, so a time-out of zero still writes what fits. The cast
        // drops fractions, so less than a millisecond left counts as none. Bytes already written
        // stay written, and their number is not reported.
        if (left.count() <= 0) return std::make_error_code(std::errc::timed_out);
        pollfd p{fd, POLLOUT, 0};
        int r = ::poll(&p, 1, static_cast<int>(left.count()));
        // An interrupted poll goes round again with the time left worked out anew. A socket error
        // also wakes the poll, and the next send then reports it.
        if (r < 0 && errno != EINTR) return {errno, std::system_category()};
        if (r == 0) return std::make_error_code(std::errc::timed_out);
    }
    return {};
}

std::error_code TcpSocket::Push() {
    std::lock_guard guard(m_impl->lock);
    if (!m_impl->socket.is_open()) return std::make_error_code(std::errc::bad_file_descriptor);
    // Setting TCP_NODELAY (already on) transmits pending output at once.
    int on = 1;
    if (::setsockopt(static_cast<int>(m_impl->socket.native_handle()), IPPROTO_TCP, TCP_NODELAY, &on,
                     sizeof on) != 0) {
        return {errno, std::system_category()};
    }
    return {};
}

std::error_code TcpSocket::ShutdownAndClose() {
    std::lock_guard guard(m_impl->lock);
    std::error_code first;
    if (m_impl->resolver) {
        // A lookup whose completion is already queued can no longer be cancelled; its handler then
        // finds the socket closed and answers Canceled().
        m_impl->resolver->cancel();
        m_impl->resolver.reset();
    }
    // Makes repeated calls harmless, as when the destructor follows an explicit close.
    if (!m_impl->socket.is_open()) return first;
    std::error_code ec;
    m_impl->socket.shutdown(tcp::socket::shutdown_both, ec);
    // A socket that never connected cannot be shut down; that is no failure of closing it.
    if (ec && ec != asio::error::not_connected) first = ec;
    // Runs even after a failed shutdown. It overwrites ec, which is why the earlier failure was
    // saved in first.
    m_impl->socket.close(ec);
    if (ec && !first) first = ec;
    return Translate(first);
}

// ---- listening --------------------------------------------------------------------------------

struct TcpListener::Impl {
    explicit Impl(IoService& s) : service(s), acceptor(Detail::ContextOf(s)) {}
    IoService& service;
    mutable std::mutex lock;  // the acceptor object; never held while a handler runs
    tcp::acceptor acceptor;
    // Set once listening has succeeded; Close leaves it as it is.
    int port = 0;
};

TcpListener::TcpListener(IoService& service) : m_impl(std::make_shared<Impl>(service)) {}

TcpListener::~TcpListener() {
    Close();
}

void TcpListener::Listen(const std::string& host, int port, int backlog) {
    if (port < 0 || port > 65535) {
        throw std::system_error(std::make_error_code(std::errc::invalid_argument),
                                "port out of range: " + std::to_string(port));
    }
    std::error_code ec;
    const asio::ip::address_v4 address = asio::ip::make_address_v4(host, ec);
    if (ec)
        throw std::system_error(std::make_error_code(std::errc::invalid_argument), "not an address: " + host);
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
    std::lock_guard guard(m_impl->lock);
    tcp::acceptor& acceptor = m_impl->acceptor;
    // Thrown outside the try block, whose catch would otherwise close the acceptor that is already
    // listening.
    if (acceptor.is_open())
        throw std::system_error(std::make_error_code(std::errc::already_connected), "listen");
    try {
        acceptor.open(endpoint.protocol());
        // Has to come before bind to take effect; it lets a restarted listener bind while old
        // connections on the port linger in TIME_WAIT.
        acceptor.set_option(tcp::acceptor::reuse_address(true));
        acceptor.bind(endpoint);
        acceptor.listen(backlog);
        // Read back from the system, because a requested port of 0 is replaced by the one it
        // picked.
        m_impl->port = acceptor.local_endpoint().port();
    } catch (const std::system_error& e) {
        // Leaves the acceptor closed, so Listen can be tried again. The result goes into ec and is
        // ignored; the error reported is the one that was caught.
        acceptor.close(ec);
        throw std::system_error(Translate(e.code()), "cannot listen on " + host + ":" + std::to_string(port));
    }
}

int TcpListener::port() const {
    std::lock_guard guard(m_impl->lock);
    return m_impl->port;
}

void TcpListener::AsyncAccept(AcceptHandler handler) {
    std::lock_guard guard(m_impl->lock);
    // Takes one connection per call; the owner calls again for the next.
    m_impl->acceptor.async_accept(
        [impl = m_impl, handler = std::move(handler)](std::error_code e, tcp::socket accepted) {
            if (e) {
                handler(Translate(e), nullptr);
                return;
            }
            std::error_code ignored;
            accepted.set_option(tcp::no_delay(true), ignored);
            // The constructor taking an Impl is private and open to this class as a friend, which
            // std::make_unique is not.
            handler({}, std::unique_ptr<TcpSocket>(new TcpSocket(
                            std::make_shared<TcpSocket::Impl>(impl->service, std::move(accepted)))));
        });
}

void TcpListener::Close() {
    std::lock_guard guard(m_impl->lock);
    std::error_code ignored;
    m_impl->acceptor.close(ignored);
}

}  // namespace Engine
