/*
 * Holds the process-wide application state behind static functions: folders, platform, the quit
 * request, the URL handler and frame pacing. Quit and ForceQuit only record a request, which other
 * code reads through quitRequested() and exitCode(); nothing here ends the process. The flags and
 * numbers are atomics, and the mutex guards the URL handler. Log listeners are passed on to Debug,
 * so they are not part of this state.
 */
#include "engine/core/Application.h"

#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

extern char** environ;

namespace Engine {

namespace {

void SpawnBrowser(const std::string& url) {
    // Started directly, never through a shell, so the address cannot turn into a command.
    const char* argv[] = {"xdg-open", url.c_str(), nullptr};
    pid_t pid = 0;
    // posix_spawnp searches PATH for the program and returns an error number directly, so any
    // nonzero result is a failure.
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
        Debug::LogWarning("OpenURL: no browser could be started for " + url);
        return;
    }
    // The child must be waited for or it stays a zombie after it exits. A detached thread does
    // this so the caller does not block, and it copies pid because the local is gone by then.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
}

struct AppState {
    std::mutex mutex;
    AppPaths paths;
    RuntimePlatform platform = RuntimePlatform::LinuxPlayer;
    Listeners<bool()> quitFilters;
    std::atomic<bool> quitRequested{false};
    std::atomic<int> exitCode{0};
    std::function<void(const std::string&)> openUrl = SpawnBrowser;
    std::atomic<bool> runInBackground{false};
    std::atomic<int> targetFrameRate{-1};
};

AppState& State() {
    // Built on the first call, with initialization that is thread-safe, so code running during
    // static start-up can use it too.
    static AppState state;
    return state;
}

}  // namespace

const std::string& Application::dataPath() {
    // The reference points into the shared state, so a later Configure changes what the holder
    // sees; copy the string to keep the old value.
    return State().paths.dataPath;
}
const std::string& Application::persistentDataPath() {
    return State().paths.persistentDataPath;
}
const std::string& Application::streamingAssetsPath() {
    return State().paths.streamingAssetsPath;
}
RuntimePlatform Application::platform() {
    return State().platform;
}

bool Application::isMobilePlatform() {
    RuntimePlatform p = platform();
    return p == RuntimePlatform::Android || p == RuntimePlatform::IPhonePlayer;
}

bool Application::isEditor() {
    return platform() == RuntimePlatform::WindowsEditor;
}

bool Application::Quit(int exitCode) {
    AppState& s = State();
    // A refusal leaves an earlier request and its exit code as they were.
    if (!s.quitFilters.All()) return false;
    // Stored before the flag, so a thread that sees the request also finds its exit code.
    s.exitCode = exitCode;
    s.quitRequested = true;
    return true;
}

void Application::ForceQuit(int exitCode) {
    AppState& s = State();
    s.exitCode = exitCode;
    s.quitRequested = true;
}

bool Application::quitRequested() {
    return State().quitRequested;
}
int Application::exitCode() {
    return State().exitCode;
}
ListenerId Application::AddQuitFilter(std::function<bool()> filter) {
    return State().quitFilters.Add(std::move(filter));
}
void Application::RemoveQuitFilter(ListenerId id) {
    State().quitFilters.Remove(id);
}

void Application::OpenURL(const std::string& url) {
    std::function<void(const std::string&)> handler;
    {
        std::lock_guard lock(State().mutex);
        // Copied under the lock but called after it is released: a handler that calls
        // SetOpenURLHandler would otherwise deadlock, and a slow one would hold up other callers.
        handler = State().openUrl;
    }
    if (handler) handler(url);
}

void Application::SetOpenURLHandler(std::function<void(const std::string&)> handler) {
    std::lock_guard lock(State().mutex);
    // An empty handler brings back the default browser launch.
    State().openUrl = handler ? std::move(handler) : SpawnBrowser;
}

bool Application::runInBackground() {
    return State().runInBackground;
}
void Application::SetRunInBackground(bool value) {
    State().runInBackground = value;
}
int Application::targetFrameRate() {
    return State().targetFrameRate;
}
void Application::SetTargetFrameRate(int fps) {
    // Zero and negative rates are all stored as -1, so readers have one value to test for no
    // limit.
    State().targetFrameRate = fps <= 0 ? -1 : fps;
}

ListenerId Application::AddLogMessageReceived(LogCallback callback) {
    return Debug::AddMainThreadListener(std::move(callback));
}
void Application::RemoveLogMessageReceived(ListenerId id) {
    Debug::RemoveMainThreadListener(id);
}
ListenerId Application::AddLogMessageReceivedThreaded(LogCallback callback) {
    return Debug::AddAnyThreadListener(std::move(callback));
}
void Application::RemoveLogMessageReceivedThreaded(ListenerId id) {
    Debug::RemoveAnyThreadListener(id);
}

void Application::Configure(const AppPaths& paths, RuntimePlatform platform) {
    AppState& s = State();
    {
        std::lock_guard lock(s.mutex);
        s.paths = paths;
        s.platform = platform;
        s.openUrl = SpawnBrowser;
    }
    // Ids handed out by AddQuitFilter before this no longer have a filter behind them. Log
    // listeners live in Debug and stay registered.
    s.quitFilters.Clear();
    s.quitRequested = false;
    s.exitCode = 0;
    s.runInBackground = false;
    s.targetFrameRate = -1;
}

}  // namespace Engine
