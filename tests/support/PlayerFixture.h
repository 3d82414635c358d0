/*
 * Gives tests a running engine player and a recorder of the engine log. The player works on
 * folders inside a temporary directory, is built before each test and dropped after it. The
 * recorder listens from its construction to its destruction, and a mutex guards its entries
 * because messages may come from any thread.
 */
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Debug.h"
#include "engine/core/Player.h"
#include "support/TempDir.h"

namespace Testing {

// A fresh player per test over a temporary package and data folder.
class PlayerTest : public ::testing::Test {
protected:
    void SetUp() override { StartPlayer(); }
    void TearDown() override { player.reset(); }

    // Also restarts within a test: the old player is destroyed before the new one is built, and
    // the folders stay, so the second player finds the data the first one left.
    void StartPlayer() {
        player.reset();
        Engine::PlayerOptions options;
        options.packagePath = (dir / "package").string();
        options.dataPath = (dir / "data").string();
        std::filesystem::create_directories(options.packagePath);
        player = std::make_unique<Engine::Player>(options);
    }

    void Steps(int count, float dt = 1.0f / 30) {
        for (int i = 0; i < count; ++i)
            player->Step(dt);
    }

    // Declared before the player, so it is destroyed after it and the folders outlast their user.
    TempDir dir;
    std::unique_ptr<Engine::Player> player;
};

// Records every message of the engine log while it lives.
class LogCapture {
public:
    struct Entry {
        Engine::LogType type;
        std::string text;
        std::string trace;
    };

    LogCapture() {
        m_id = Engine::Debug::AddAnyThreadListener(
            [this](const std::string& text, const std::string& trace, Engine::LogType type) {
                std::lock_guard lock(m_mutex);
                m_entries.push_back({type, text, trace});
            });
    }
    ~LogCapture() { Engine::Debug::RemoveAnyThreadListener(m_id); }

    std::vector<Entry> entries() const {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }
    // Searches the copy that entries() returns, so the lock is not held during the search.
    bool Contains(Engine::LogType type, const std::string& fragment) const {
        for (const auto& e : entries()) {
            if (e.type == type && e.text.find(fragment) != std::string::npos) return true;
        }
        return false;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Entry> m_entries;
    Engine::ListenerId m_id;
};

}  // namespace Testing
