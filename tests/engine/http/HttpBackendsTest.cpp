/*
 * Checks which HTTP client a backend name gives: the empty name makes the in-memory one, and the
 * network client is a curl client.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Backends.h"
#include "engine/http/HttpBackends.h"
#include "engine/http/curl/CurlHttpClient.h"
#include "engine/http/memory/MemoryHttpClient.h"

namespace {

TEST(HttpBackends, MemoryIsTheDefaultAndTheNetworkClientIsOneCurlClient) {
    const auto& clients = Engine::HttpBackends();
    EXPECT_EQ(clients.Names(), (std::vector<std::string>{"memory", "curl"}));
    const auto canned = clients.Create("");
    EXPECT_NE(dynamic_cast<Engine::MemoryHttpClient*>(canned.get()), nullptr);
    const auto network = Engine::NetworkHttpClient();
    EXPECT_NE(dynamic_cast<Engine::CurlHttpClient*>(network.get()), nullptr);
    // Compares pointers, so a second call must hand back the same client.
    EXPECT_EQ(Engine::NetworkHttpClient(), network);
    EXPECT_THROW(clients.Create("winhttp"), Engine::BackendError);
}

}  // namespace
