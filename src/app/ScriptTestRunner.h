#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/lua/LuaApi.h"

namespace Engine::Lua {
class LuaState;
}

// Runs Lua test files in the game's own Lua state once the start-up is through (Main.Start has run),
// the way the game's scripts would run: the whole surface, the scene and every service are the real
// ones. A file declares its cases with test(name, fn) while it runs; its cases then run one after the
// other, each in a coroutine of its own, so a case may let frames pass (wait_frames, wait_seconds).
// Every failure is one line of output; the last line is "N passed, N failed".
class ScriptTestRunner : public Engine::Behaviour {
public:
    struct Options {
        // Where the files are; each file is shown (and its chunk named) as root / relative path.
        std::filesystem::path root;
        std::vector<std::string> files;  // relative to root, in the order they run
        // A case still waiting after this many frames fails, so a wait that never ends cannot hang
        // the run.
        int caseFrames = 900;
        // A case still running after this much real time fails: its scripts are interrupted where they
        // are (a loop that never yields included), through the player's watchdog when one runs.
        double caseSeconds = 60;
        // The start-up must reach Main.Start within this much real time (a hot update may download).
        double startSeconds = 120;
    };

    // Every *.lua file under dir, recursively, as paths relative to dir ("/" between folders), sorted
    // byte by byte. Throws std::runtime_error when dir is not a readable folder.
    static std::vector<std::string> FindTestFiles(const std::filesystem::path& dir);

    void Configure(Options options);
    // Called once the state is ready, before the first file runs (the program's last preparations).
    std::function<void(Engine::Lua::LuaState&)> onBegin;
    // Where the failure lines and the last line go (standard output by default).
    std::function<void(const std::string&)> output;

    void Update() override;
    void OnDestroy() override;

    bool done() const { return m_done; }
    int passed() const { return m_passed; }
    int failed() const { return m_failed; }
    // Ends the run now: what is still waiting fails with the reason, then the last line is written.
    void Abort(const std::string& reason);
    // The watchdog's thread, while the main thread is stuck in the running case for good and the
    // process is about to exit: that case's failure line with `reason`, then the last line.
    void LastWords(const std::string& reason);

    // Files larger than this are refused (a test file is a few kilobytes).
    static constexpr std::uintmax_t kMaxFileBytes = 16u << 20;
    // A failure's text is cut to this many bytes (a case may fail on a huge string).
    static constexpr std::size_t kMaxMessageBytes = 1000;

private:
    friend struct ScriptTestRunnerApi;

    struct Case {
        std::string name;
        int function = LUA_NOREF;  // registry reference
    };

    bool Begin();
    void RunFile(const std::string& file);
    // Runs cases until one waits or the file's cases are done.
    void Advance();
    void StartCase();
    void Resume(int nargs);
    void EndCase(bool ok, const std::string& message);
    void DropCase();
    void Fail(const std::string& file, const std::string& name, const std::string& message);
    void Finish();
    void Emit(const std::string& line);
    std::string Shown(const std::string& file) const;

    Options m_options;
    lua_State* m_L = nullptr;
    std::size_t m_nextFile = 0;
    std::string m_file;
    std::vector<Case> m_cases;
    std::size_t m_nextCase = 0;
    // The running case: its coroutine (anchored in the registry) and what it waits for.
    lua_State* m_co = nullptr;
    int m_coRef = LUA_NOREF;
    std::string m_caseName;
    int m_caseStartFrame = 0;
    std::chrono::steady_clock::time_point m_caseDeadline{};
    int m_waitUntilFrame = 0;
    double m_waitUntilTime = 0;
    bool m_began = false;
    bool m_done = false;
    int m_passed = 0;
    int m_failed = 0;
    std::chrono::steady_clock::time_point m_startedAt = std::chrono::steady_clock::now();
};
