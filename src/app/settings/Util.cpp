/*
 * Picks the writable data folder and the packaged content folder by platform. The two functions
 * ending in "For" work from their arguments and AppName alone, while DataPath and AppContentPath
 * feed them the running application's platform and folders. Results are built anew on each call,
 * and no folder is created or checked here.
 */
#include "app/settings/Util.h"

#include <algorithm>
#include <cctype>

#include "app/settings/AppConst.h"

namespace Hollin {

namespace {
std::string Lower(std::string s) {
    // The lambda takes an unsigned char because passing a negative char value to tolower is
    // undefined.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}
}  // namespace

std::string Util::DataPathFor(Engine::RuntimePlatform platform, const std::string& persistentDataPath,
                              const std::string& streamingAssetsPath) {
    using P = Engine::RuntimePlatform;
    const std::string game = Lower(AppConst::AppName);
    switch (platform) {
        case P::Android:
        case P::IPhonePlayer:
        case P::LinuxPlayer:
            return persistentDataPath + "/" + game + "/";
        case P::WindowsEditor:
        case P::WindowsPlayer:
            return streamingAssetsPath + "/";
        // OSXPlayer, like a value not listed, leaves the switch and gets "c:/hollin/".
        case P::OSXPlayer:
            break;
    }
    return "c:/" + game + "/";
}

std::string Util::AppContentPathFor(Engine::RuntimePlatform platform, const std::string& dataPath,
                                    const std::string& streamingAssetsPath) {
    using P = Engine::RuntimePlatform;
    switch (platform) {
        case P::Android:
            // dataPath has to be the package file itself, since what follows "!" is a path inside
            // that archive.
            return "jar:file://" + dataPath + "!/assets/";
        case P::IPhonePlayer:
            return dataPath + "/Raw/";
        default:
            return streamingAssetsPath + "/";
    }
}

std::string Util::DataPath() {
    return DataPathFor(Engine::Application::platform(), Engine::Application::persistentDataPath(),
                       Engine::Application::streamingAssetsPath());
}

std::string Util::AppContentPath() {
    return AppContentPathFor(Engine::Application::platform(), Engine::Application::dataPath(),
                             Engine::Application::streamingAssetsPath());
}

}  // namespace Hollin
