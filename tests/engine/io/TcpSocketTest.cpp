#include <gtest/gtest.h>

#include <asio/ip/tcp.hpp>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "engine/io/PeriodicTimer.h"
#include "engine/io/TcpSocket.h"

namespace {

using asio::ip::tcp;

TEST(TcpSocket, SendGivesUpWhenThePeerStopsReading) {
    asio::io_context io;
    tcp::acceptor acceptor(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    Engine::TcpSocket socket;
    socket.Open();
    std::promise<std::error_code> connected;
    socket.AsyncConnect("127.0.0.1", acceptor.local_endpoint().port(),
                        [&](std::error_code ec) { connected.set_value(ec); });
    tcp::socket peer = acceptor.accept();  // never reads
    ASSERT_FALSE(connected.get_future().get());

    std::vector<uint8_t> chunk(1 << 20, 7);
    std::error_code ec;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 256 && !ec; ++i)
        ec = socket.Send(chunk.data(), chunk.size(), std::chrono::milliseconds(50));
    EXPECT_EQ(ec, std::make_error_code(std::errc::timed_out));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_FALSE(socket.ShutdownAndClose());
    EXPECT_FALSE(socket.IsOpen());
    EXPECT_TRUE(socket.Send(chunk.data(), 1, std::chrono::milliseconds(50)));  // closed: an error, no crash
}

TEST(TcpSocket, ConnectToNobodyReportsTheRefusal) {
    asio::io_context io;
    tcp::acceptor probe(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    const int port = probe.local_endpoint().port();
    probe.close();
    Engine::TcpSocket socket;
    socket.Open();
    std::promise<std::error_code> done;
    socket.AsyncConnect("127.0.0.1", port, [&](std::error_code ec) { done.set_value(ec); });
    EXPECT_EQ(done.get_future().get(), asio::error::connection_refused);
    EXPECT_THROW(socket.AsyncConnect("127.0.0.1", 70000, [](std::error_code) {}), std::system_error);
}

TEST(PeriodicTimer, TicksUntilStoppedAndNeverAfter) {
    std::atomic<int> ticks{0};
    Engine::PeriodicTimer timer(Engine::IoService::Shared(), std::chrono::milliseconds(1),
                                std::chrono::milliseconds(2), [&] { ++ticks; });
    while (ticks < 3)
        std::this_thread::yield();
    timer.Stop();
    Engine::IoService::Shared().Drain();
    const int seen = ticks;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ticks, seen);
}

}  // namespace
