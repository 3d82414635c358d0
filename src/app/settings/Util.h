#pragma once

#include <string>

#include "engine/core/Application.h"
#include "runtime/GameLogger.h"

namespace Hollin {

// Helpers offered to the scripts as Hollin.Util: the application's folders and the log.
class Util {
public:
    // The shell's writable data folder, always ending in "/": on phones and on this desktop player
    // the persistent data path + "/" + the lower-case application name + "/".
    static std::string DataPath();
    // Where content shipped inside the application package is read from.
    static std::string AppContentPath();

    // The same rules for any platform and folders.
    static std::string DataPathFor(Engine::RuntimePlatform platform, const std::string& persistentDataPath,
                                   const std::string& streamingAssetsPath);
    static std::string AppContentPathFor(Engine::RuntimePlatform platform, const std::string& dataPath,
                                         const std::string& streamingAssetsPath);

    static void Log(const std::string& message) { GameLogger::Log(message); }
    static void LogGreen(const std::string& message) { GameLogger::LogGreen(message); }
    static void LogYellow(const std::string& message) { GameLogger::LogYellow(message); }
    static void LogWarning(const std::string& message) { GameLogger::LogWarning(message); }
    static void LogError(const std::string& message) { GameLogger::LogError(message); }
};

}  // namespace Hollin
