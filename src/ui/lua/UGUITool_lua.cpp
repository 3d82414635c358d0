#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "ui/PrefabBinder.h"
#include "ui/UGUITool.h"
#include "ui/lua/Register.h"

// All helpers are static; New exists because the scripts' older code makes one before calling them.
void Register_UGUITool(Engine::Lua::Binder& b) {
    b.Class<UGUITool>("", "UGUITool")
        .Ctor<>()
        .Static("SetText", &UGUITool::SetText)
        .Static("SetButton", &UGUITool::SetButton)
        .Static("SetInputField", &UGUITool::SetInputField)
        .Static("SetDropDown", &UGUITool::SetDropDown)
        .Static("SetToggle", &UGUITool::SetToggle)
        .Static("SetSlider", &UGUITool::SetSlider);
}
