#pragma once

#include <cstdint>
#include <string>

namespace Hollin {

// The shell's fixed settings, as the scripts see them. Keys and addresses come from the package's
// settings file, read on first use, with built-in defaults.
class AppConst {
public:
    static constexpr bool DebugMode = false;
    static constexpr bool ExampleMode = false;
    static constexpr int TimerInterval = 1;
    static constexpr int GameFrameRate = 30;
    static constexpr const char* AppName = "Hollin";
    static constexpr const char* LuaTempDir = "Lua/";
    static constexpr const char* ExtName = ".mundo3d";
    static constexpr const char* AppPrefix = "Hollin_";

    // The update server's base address, ending in "/" (setting "WebUrl").
    static const std::string& WebUrl();

    static inline std::string UserId;
    static inline std::int32_t SocketPort = 0;
    static inline std::string SocketAddress;
    static inline bool UseFileList = true;
    static inline std::string LuaFileListName = "LuaFileList.lua";
    // A key string kept for the scripts (setting "LuaSecretKey"); the scripts may replace it.
    static std::string& LuaSecretKey();

    // The framework's source folder of development builds: the data path + "/Hollin".
    static std::string FrameworkRoot();

    static constexpr const char* kDefaultWebUrl = "http://127.0.0.1:8780/";
    static constexpr const char* kDefaultLuaSecretKey = "Gk2Rw9Lq+Hz4Tn/Yb7Pd1S";
};

}  // namespace Hollin
