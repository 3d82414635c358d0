#pragma once

#include <functional>
#include <string>

#include "engine/core/Behaviour.h"
#include "hotupdate/HotUpdater.h"

// The start-up's hot update where no panel shows it (headless runs): drives the same HotUpdater the
// panel drives, once per frame, and writes what the panel would show to the game log. On a failure
// it presses "retry" by itself after a pause, a few times; a forced application update, or failures
// past the last retry, stop the start (gaveUp()). An optional application update goes on with this
// application, as the "next" button does.
class StartUpUpdate : public Engine::Behaviour {
public:
    static constexpr int kAttempts = 3;
    static constexpr float kRetrySeconds = 2.0f;

    // Runs once, on the main thread, when there was nothing to update or every pack is installed.
    std::function<void()> onDone;

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // Whether the start was given up (the game will not start in this run).
    static bool gaveUp();
    static void ResetForTests();

private:
    void Finish(const std::string& line);
    void Failed(const std::string& line);
    void GiveUp(const std::string& line);

    HotUpdater m_updater;
    int m_attempts = 0;
    float m_retryIn = -1;  // seconds until the next attempt; below 0: none is due
    bool m_done = false;
    int m_lastTenth = -1;
    int m_lastPack = -1;
};
