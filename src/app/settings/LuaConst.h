#pragma once

#include <string>

// Folders the Lua runtime and the script reader use when scripts are read as plain files.
class LuaConst {
public:
    // The game's script folder: the data path + "/Hollin/Lua".
    static const std::string& luaDir();
    // The Lua runtime's own script folder under the framework root (editor use only).
    static const std::string& runtimeDir();
    static constexpr const char* osDir = "Android";
    // The per-platform script folder in the writable data area: "{0}/{1}/Lua" of the persistent data
    // path and osDir.
    static const std::string& luaResDir();
    // The remote debugger's script folder: luaResDir + "/mobdebug/".
    static const std::string& zbsDir();
    static constexpr bool openLuaSocket = true;
    static constexpr bool openZbsDebugger = false;
};
