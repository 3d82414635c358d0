#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "engine/io/PeriodicTimer.h"
#include "engine/io/TcpSocket.h"

namespace {

using namespace std::chrono_literals;

// A listener on a free loopback port.
struct Listening {
    Listening() { listener.Listen("127.0.0.1", 0); }
    // Accepts the next connection (waits at most a few seconds).
    std::unique_ptr<Engine::TcpSocket> Accept() {
        std::promise<std::unique_ptr<Engine::TcpSocket>> accepted;
        listener.AsyncAccept([&](std::error_code ec, std::unique_ptr<Engine::TcpSocket> s) {
            EXPECT_FALSE(ec) << ec.message();
            accepted.set_value(std::move(s));
        });
        auto future = accepted.get_future();
        if (future.wait_for(5s) != std::future_status::ready) {
            listener.Close();  // the handler still runs, with an error
            return future.get();
        }
        return future.get();
    }
    Engine::TcpListener listener;
};

std::error_code ConnectAndWait(Engine::TcpSocket& socket, const std::string& host, int port) {
    std::promise<std::error_code> done;
    socket.AsyncConnect(host, port, [&](std::error_code ec) { done.set_value(ec); });
    return done.get_future().get();
}

TEST(TcpSocket, SendGivesUpWhenThePeerStopsReading) {
    Listening server;
    Engine::TcpSocket socket;
    socket.Open();
    ASSERT_FALSE(ConnectAndWait(socket, "127.0.0.1", server.listener.port()));
    auto peer = server.Accept();  // never reads
    ASSERT_TRUE(peer);

    std::vector<uint8_t> chunk(1 << 20, 7);
    std::error_code ec;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 256 && !ec; ++i)
        ec = socket.Send(chunk.data(), chunk.size(), 50ms);
    EXPECT_EQ(ec, std::errc::timed_out);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);
    EXPECT_FALSE(socket.ShutdownAndClose());
    EXPECT_FALSE(socket.IsOpen());
    EXPECT_TRUE(socket.Send(chunk.data(), 1, 50ms));  // closed: an error, no crash
}

TEST(TcpSocket, ConnectToNobodyReportsTheRefusal) {
    int port;
    {
        Listening probe;
        port = probe.listener.port();
    }
    Engine::TcpSocket socket;
    socket.Open();
    EXPECT_EQ(ConnectAndWait(socket, "127.0.0.1", port), std::errc::connection_refused);
    EXPECT_THROW(socket.AsyncConnect("127.0.0.1", 70000, [](std::error_code) {}), std::system_error);
}

TEST(TcpSocket, BytesTravelBothWaysAndTheEndOfStreamIsAnEngineCode) {
    Listening server;
    Engine::TcpSocket client;
    client.Open();
    ASSERT_FALSE(ConnectAndWait(client, "localhost", server.listener.port()));
    auto peer = server.Accept();
    ASSERT_TRUE(peer);
    EXPECT_GT(peer->RemotePort(), 0);

    const std::vector<uint8_t> hello{1, 2, 3, 4, 5};
    std::promise<std::error_code> sent;
    peer->AsyncSend(hello.data(), hello.size(), [&](std::error_code ec, std::size_t n) {
        EXPECT_EQ(n, hello.size());
        sent.set_value(ec);
    });
    EXPECT_FALSE(sent.get_future().get());

    // Reads until the peer's close ends the stream.
    std::vector<uint8_t> received;
    std::array<uint8_t, 3> buf{};
    std::promise<std::error_code> ended;
    std::function<void()> next = [&] {
        client.AsyncReceive(buf.data(), buf.size(), [&](std::error_code ec, std::size_t n) {
            if (ec) {
                ended.set_value(ec);
                return;
            }
            received.insert(received.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(n));
            if (received.size() == hello.size()) peer->ShutdownAndClose();
            next();
        });
    };
    next();
    auto future = ended.get_future();
    ASSERT_EQ(future.wait_for(5s), std::future_status::ready);
    const std::error_code end = future.get();
    EXPECT_EQ(end, Engine::IoError::EndOfStream);
    EXPECT_EQ(end.message(), "end of stream");
    EXPECT_EQ(received, hello);
}

TEST(TcpSocket, AnUnknownHostIsAnEngineCode) {
    Engine::TcpSocket socket;
    socket.Open();
    const std::error_code ec = ConnectAndWait(socket, "no-such-host.invalid", 80);
    EXPECT_TRUE(ec == Engine::IoError::HostNotFound || ec == Engine::IoError::ResolveFailed) << ec.message();
    EXPECT_EQ(&ec.category(), &Engine::IoCategory());
}

TEST(TcpListener, ClosingEndsThePendingAcceptAndABusyPortIsRefused) {
    Engine::TcpListener listener;
    listener.Listen("127.0.0.1", 0);
    ASSERT_GT(listener.port(), 0);
    Engine::TcpListener second;
    EXPECT_THROW(second.Listen("127.0.0.1", listener.port()), std::system_error);
    EXPECT_THROW(second.Listen("not an address", 0), std::system_error);

    std::promise<std::error_code> done;
    listener.AsyncAccept([&](std::error_code ec, std::unique_ptr<Engine::TcpSocket> s) {
        EXPECT_FALSE(s);
        done.set_value(ec);
    });
    listener.Close();
    EXPECT_EQ(done.get_future().get(), std::errc::operation_canceled);
}

// The connect handler may take its owner's lock while the owner closes the socket under that lock.
// A host name is looked up first; the socket is closed while the lookup's answer waits behind a busy
// completion thread, and the owner then lets that thread go before it destroys the socket.
TEST(TcpSocket, AConnectHandlerMayWaitForItsOwnerWhileTheOwnerClosesTheSocket) {
    Listening server;
    // On the heap and left there should the threads freeze, so that the suite still ends.
    struct Race {
        Engine::IoService service;
        std::mutex ownerLock;
        std::unique_ptr<Engine::TcpSocket> socket;
        std::promise<void> release;
        std::promise<void> closed;
        std::atomic<bool> handled{false};
        std::thread owner;
    };
    auto* race = new Race();
    race->socket = std::make_unique<Engine::TcpSocket>(race->service);
    race->socket->Open();
    race->service.Post([released = race->release.get_future().share()] { released.wait(); });
    race->socket->AsyncConnect("localhost", server.listener.port(), [race](std::error_code) {
        std::lock_guard guard(race->ownerLock);
        race->handled = true;
    });
    // Time for the lookup to finish, so that its answer is queued behind the busy completion (were it
    // still running, the close would cancel it and the race would not happen).
    std::this_thread::sleep_for(200ms);

    auto closed = race->closed.get_future();
    race->owner = std::thread([race] {
        std::lock_guard guard(race->ownerLock);
        race->socket->ShutdownAndClose();
        race->release.set_value();
        // The lookup's completion runs now and calls the handler, which waits for this lock.
        std::this_thread::sleep_for(200ms);
        race->socket.reset();
        race->closed.set_value();
    });
    if (closed.wait_for(10s) != std::future_status::ready) {
        race->owner.detach();
        FAIL() << "destroying the socket froze against its connect handler";
    }
    race->owner.join();
    race->service.Drain();
    EXPECT_TRUE(race->handled);
    delete race;
}

TEST(PeriodicTimer, TicksUntilStoppedAndNeverAfter) {
    std::atomic<int> ticks{0};
    Engine::PeriodicTimer timer(Engine::IoService::Shared(), 1ms, 2ms, [&] { ++ticks; });
    while (ticks < 3)
        std::this_thread::yield();
    timer.Stop();
    Engine::IoService::Shared().Drain();
    const int seen = ticks;
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(ticks, seen);
}

TEST(IoService, PostAfterWaitsItsDelay) {
    Engine::IoService service;
    const auto start = std::chrono::steady_clock::now();
    std::promise<std::chrono::steady_clock::time_point> ran;
    service.PostAfter(30ms, [&] { ran.set_value(std::chrono::steady_clock::now()); });
    EXPECT_GE(ran.get_future().get() - start, 30ms);
}

}  // namespace
