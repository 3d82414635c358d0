#include "engine/core/Application.h"
#include "engine/core/Input.h"
#include "engine/core/lua/Register.h"

// The engine's enumerations as the scripts name them: numbers under their member names, read-only
// (Input.GetKeyDown(UnityEngine.KeyCode.Escape), Application.platform == RuntimePlatform.Android).
void Register_CoreEnums(Engine::Lua::Binder& b) {
    using Engine::KeyCode;
    using Engine::RuntimePlatform;
    auto n = [](auto v) { return static_cast<double>(static_cast<int>(v)); };
    b.Library("UnityEngine", "KeyCode")
        .Constant("Backspace", n(KeyCode::Backspace))
        .Constant("Tab", n(KeyCode::Tab))
        .Constant("Return", n(KeyCode::Return))
        .Constant("Escape", n(KeyCode::Escape))
        .Constant("Delete", n(KeyCode::Delete))
        .Constant("LeftArrow", n(KeyCode::LeftArrow))
        .Constant("RightArrow", n(KeyCode::RightArrow))
        .Constant("UpArrow", n(KeyCode::UpArrow))
        .Constant("DownArrow", n(KeyCode::DownArrow))
        .Constant("Home", n(KeyCode::Home))
        .Constant("End", n(KeyCode::End))
        .Constant("F3", n(KeyCode::F3));
    b.Library("UnityEngine", "RuntimePlatform")
        .Constant("LinuxPlayer", n(RuntimePlatform::LinuxPlayer))
        .Constant("Android", n(RuntimePlatform::Android))
        .Constant("IPhonePlayer", n(RuntimePlatform::IPhonePlayer))
        .Constant("WindowsPlayer", n(RuntimePlatform::WindowsPlayer))
        .Constant("WindowsEditor", n(RuntimePlatform::WindowsEditor))
        .Constant("OSXPlayer", n(RuntimePlatform::OSXPlayer));
    // Every component a script writes is a behaviour of the engine: the script-component base is the
    // behaviour class itself under its second name.
    b.Alias("UnityEngine", "MonoBehaviour", "UnityEngine", "Behaviour");
}
