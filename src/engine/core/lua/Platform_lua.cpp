/*
 * Exposes the engine's static services to scripts: screen, input, application and stored
 * preferences. Each becomes a library table without instances, whose entries are thin lambdas that
 * call the engine when used, so the bindings hold no values of their own. Enumerations cross the
 * border as plain integers, which lets scripts compare and pass the numbers that
 * Register_CoreEnums publishes.
 */
#include "engine/core/Application.h"
#include "engine/core/Input.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/Screen.h"
#include "engine/core/lua/Register.h"

// Size and density have only a getter; a script changes the size through SetResolution.
// sleepTimeout also has a setter, which passes its integer straight on.
void Register_Screen(Engine::Lua::Binder& b) {
    using Engine::Screen;
    b.Library("UnityEngine", "Screen")
        .StaticProperty("width", [] { return Screen::width(); })
        .StaticProperty("height", [] { return Screen::height(); })
        .StaticProperty("dpi", [] { return Screen::dpi(); })
        .StaticProperty(
            "sleepTimeout", [] { return Screen::sleepTimeout(); }, [](int v) { Screen::SetSleepTimeout(v); })
        .Static("SetResolution", [](int w, int h) { Screen::SetResolution(w, h); });
    // These two values sit in a table of their own, so scripts write SleepTimeout.NeverSleep and
    // not a bare number.
    b.Library("UnityEngine", "SleepTimeout")
        .Constant("NeverSleep", Engine::SleepTimeout::NeverSleep)
        .Constant("SystemSetting", Engine::SleepTimeout::SystemSetting);
}

// The pointer and the touches; keys are named by the engine's key code numbers.
void Register_Input(Engine::Lua::Binder& b) {
    using Engine::Input;
    using Engine::KeyCode;
    // The key functions take an int and cast it back to KeyCode, the reverse of the cast that made
    // the script's constant: KeyCode.Escape goes out as a number and comes back as the same
    // enumerator. The cast accepts a number that names no key as well. mousePosition is turned
    // into a Vector3, so scripts get the type they also use for transform positions.
    b.Library("UnityEngine", "Input")
        .StaticProperty("touchCount", [] { return Input::touchCount(); })
        .StaticProperty("mousePosition", [] { return Engine::Vector3(Input::mousePosition()); })
        .StaticProperty("inputString", [] { return Input::inputString(); })
        .Static("GetMouseButton", [](int button) { return Input::GetMouseButton(button); })
        .Static("GetMouseButtonDown", [](int button) { return Input::GetMouseButtonDown(button); })
        .Static("GetMouseButtonUp", [](int button) { return Input::GetMouseButtonUp(button); })
        .Static("GetKey", [](int key) { return Input::GetKey(static_cast<KeyCode>(key)); })
        .Static("GetKeyDown", [](int key) { return Input::GetKeyDown(static_cast<KeyCode>(key)); })
        .Static("GetKeyUp", [](int key) { return Input::GetKeyUp(static_cast<KeyCode>(key)); });
}

void Register_Application(Engine::Lua::Binder& b) {
    using Engine::Application;
    // platform is cast to int so that it compares equal to the numbers in the RuntimePlatform
    // table. Quit is listed as two lambdas because a lambda does not carry over a default
    // argument: one for the plain call, one for a call with an exit code.
    b.Library("UnityEngine", "Application")
        .StaticProperty("dataPath", [] { return Application::dataPath(); })
        .StaticProperty("persistentDataPath", [] { return Application::persistentDataPath(); })
        .StaticProperty("streamingAssetsPath", [] { return Application::streamingAssetsPath(); })
        .StaticProperty("platform", [] { return static_cast<int>(Application::platform()); })
        .StaticProperty("isMobilePlatform", [] { return Application::isMobilePlatform(); })
        .StaticProperty("isEditor", [] { return Application::isEditor(); })
        .StaticProperty(
            "runInBackground", [] { return Application::runInBackground(); },
            [](bool v) { Application::SetRunInBackground(v); })
        .StaticProperty(
            "targetFrameRate", [] { return Application::targetFrameRate(); },
            [](int fps) { Application::SetTargetFrameRate(fps); })
        .Static(
            "Quit", [] { return Application::Quit(); }, [](int code) { return Application::Quit(code); })
        .Static("OpenURL", [](const std::string& url) { Application::OpenURL(url); });
}

// Each getter comes in two forms: with the key alone, where the engine's own default applies, and
// with a fallback given by the script. Setters and deletions do not call Save here; it is an entry
// of its own for the script to call.
void Register_PlayerPrefs(Engine::Lua::Binder& b) {
    using Engine::PlayerPrefs;
    using S = const std::string&;
    // Int, float and string go through separate engine calls, and nothing here converts between
    // them.
    b.Library("UnityEngine", "PlayerPrefs")
        .Static("SetInt", [](S key, int v) { PlayerPrefs::SetInt(key, v); })
        .Static(
            "GetInt", [](S key) { return PlayerPrefs::GetInt(key); },
            [](S key, int d) { return PlayerPrefs::GetInt(key, d); })
        .Static("SetFloat", [](S key, float v) { PlayerPrefs::SetFloat(key, v); })
        .Static(
            "GetFloat", [](S key) { return PlayerPrefs::GetFloat(key); },
            [](S key, float d) { return PlayerPrefs::GetFloat(key, d); })
        .Static("SetString", [](S key, S v) { PlayerPrefs::SetString(key, v); })
        .Static(
            "GetString", [](S key) { return PlayerPrefs::GetString(key); },
            [](S key, S d) { return PlayerPrefs::GetString(key, d); })
        .Static("HasKey", [](S key) { return PlayerPrefs::HasKey(key); })
        .Static("DeleteKey", [](S key) { PlayerPrefs::DeleteKey(key); })
        .Static("DeleteAll", [] { PlayerPrefs::DeleteAll(); })
        .Static("Save", [] { PlayerPrefs::Save(); });
}
