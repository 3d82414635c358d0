#pragma once

#include <functional>
#include <string>

#include "engine/core/Debug.h"
#include "engine/core/Listeners.h"

namespace Engine {

enum class RuntimePlatform { LinuxPlayer, Android, IPhonePlayer, WindowsPlayer, WindowsEditor, OSXPlayer };

// Where the program's files are. The package is the read-only application folder; the persistent
// data folder is the program's own writable folder.
struct AppPaths {
    std::string dataPath;             // the package folder
    std::string persistentDataPath;   // writable
    std::string streamingAssetsPath;  // the package's streaming/ folder
};

// The running application: its folders, quitting, the browser, frame pacing and the log events.
class Application {
public:
    static const std::string& dataPath();
    static const std::string& persistentDataPath();
    static const std::string& streamingAssetsPath();
    static RuntimePlatform platform();
    static bool isMobilePlatform();
    static bool isEditor();

    // Asks to quit. Every quit filter is asked first (in the order added); one answering false
    // cancels the request. Answers whether the quit goes ahead; the frame loop then ends.
    static bool Quit(int exitCode = 0);
    // Quits without asking the quit filters: the window was closed or the system ends the program,
    // and no game code may keep it running.
    static void ForceQuit(int exitCode = 0);
    static bool quitRequested();
    static int exitCode();
    static ListenerId AddQuitFilter(std::function<bool()> filter);
    static void RemoveQuitFilter(ListenerId id);

    // Opens an address in the system browser, through a handler that embedders and tests replace.
    static void OpenURL(const std::string& url);
    static void SetOpenURLHandler(std::function<void(const std::string&)> handler);

    static bool runInBackground();
    static void SetRunInBackground(bool value);
    // Frames per second the frame loop aims at; -1 runs as fast as it can.
    static int targetFrameRate();
    static void SetTargetFrameRate(int fps);

    // Log events: main-thread messages only, and messages from any thread (on the logging thread).
    static ListenerId AddLogMessageReceived(LogCallback callback);
    static void RemoveLogMessageReceived(ListenerId id);
    static ListenerId AddLogMessageReceivedThreaded(LogCallback callback);
    static void RemoveLogMessageReceivedThreaded(ListenerId id);

    // Set up by the player at start; resets every application setting above to its default.
    static void Configure(const AppPaths& paths, RuntimePlatform platform = RuntimePlatform::LinuxPlayer);
};

}  // namespace Engine
