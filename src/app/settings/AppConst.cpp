/*
 * Reads two settings on first use, each with a built-in default, and keeps them in function-local
 * statics.
 */
#include "app/settings/AppConst.h"

#include "engine/core/Application.h"
#include "engine/core/Settings.h"

namespace Hollin {

const std::string& AppConst::WebUrl() {
    static const std::string url = [] {
        std::string u = Engine::Settings::instance().GetString("WebUrl", kDefaultWebUrl);
        // The empty test must come first, since back() on an empty string is undefined; "a/b"
        // becomes "a/b/".
        if (u.empty() || u.back() != '/') u += '/';
        return u;
    }();
    return url;
}

std::string& AppConst::LuaSecretKey() {
    static std::string key = Engine::Settings::instance().GetString("LuaSecretKey", kDefaultLuaSecretKey);
    return key;
}

std::string AppConst::FrameworkRoot() {
    return Engine::Application::dataPath() + "/Hollin";
}

}  // namespace Hollin
