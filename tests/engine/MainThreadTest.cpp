/*
 * Checks that the main thread is whichever thread last adopted the role.
 */
#include "engine/core/MainThread.h"

#include <gtest/gtest.h>

#include <thread>

TEST(MainThread, IsTheFirstThreadUntilAnotherIsAdopted) {
    EXPECT_TRUE(Engine::MainThread::IsCurrent());
    bool other = true;
    std::thread([&] { other = Engine::MainThread::IsCurrent(); }).join();
    EXPECT_FALSE(other);

    // The adopting thread has already ended, yet the role doesn't fall back by itself.
    std::thread([] { Engine::MainThread::AdoptCurrent(); }).join();
    EXPECT_FALSE(Engine::MainThread::IsCurrent());
    Engine::MainThread::AdoptCurrent();
    EXPECT_TRUE(Engine::MainThread::IsCurrent());
}
