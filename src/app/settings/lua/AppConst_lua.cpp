/*
 * Binds the shell's settings to a script class in one chain of calls. Entries given only a getter
 * lambda run it on each read, while those given the address of a static member work on that
 * variable itself, so C++ and the scripts share one value.
 */
#include "app/settings/AppConst.h"
#include "app/settings/lua/Register.h"

// The fixed settings are constants or read-only; the connection target, the user and the script
// loading settings may be changed by the scripts before they are used.
void Register_AppConst(Engine::Lua::Binder& b) {
    using Hollin::AppConst;
    // Builds a getter for a C string. It captures only the pointer, which stays valid because the
    // strings passed below are literals, and makes a new std::string per call.
    auto text = [](const char* s) { return [s] { return std::string(s); }; };
    b.Class<AppConst>("Hollin", "AppConst")
        .Ctor<>()
        .StaticProperty("DebugMode", [] { return AppConst::DebugMode; })
        .StaticProperty("ExampleMode", [] { return AppConst::ExampleMode; })
        .Constant("TimerInterval", AppConst::TimerInterval)
        .Constant("GameFrameRate", AppConst::GameFrameRate)
        .StaticProperty("AppName", text(AppConst::AppName))
        .StaticProperty("LuaTempDir", text(AppConst::LuaTempDir))
        .StaticProperty("ExtName", text(AppConst::ExtName))
        .StaticProperty("AppPrefix", text(AppConst::AppPrefix))
        .StaticProperty("WebUrl", [] { return AppConst::WebUrl(); })
        .StaticProperty("UserId", &AppConst::UserId)
        .FastStaticProperty("SocketPort", &AppConst::SocketPort)
        .StaticProperty("SocketAddress", &AppConst::SocketAddress)
        .StaticProperty("UseFileList", &AppConst::UseFileList)
        .StaticProperty("LuaFileListName", &AppConst::LuaFileListName)
        .StaticProperty(
            "LuaSecretKey", [] { return AppConst::LuaSecretKey(); },
            [](std::string key) { AppConst::LuaSecretKey() = std::move(key); })
        .StaticProperty("FrameworkRoot", [] { return AppConst::FrameworkRoot(); });
}
