/*
 * Ties the interface component classes to the names that templates write for them.
 */
#include "engine/ui/Ui.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Mask.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextMeshLabel.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/ToggleGroup.h"

namespace Engine {

// The strings are what templates refer to, so changing one breaks the templates that use it.
void Ui::RegisterComponents() {
    // Bases first, so references to them are named by their registered names in messages.
    RegisterComponent<Graphic>("Graphic");
    // The base of Button, Toggle, Slider, Dropdown and InputField, so it stands before them.
    RegisterComponent<Selectable>("Selectable");
    RegisterComponent<Canvas>("Canvas");
    RegisterComponent<CanvasScaler>("CanvasScaler");
    RegisterComponent<Image>("Image");
    RegisterComponent<RawImage>("RawImage");
    RegisterComponent<Text>("Text");
    // Derives from Text and so follows it; a new component likewise goes below its base.
    RegisterComponent<TextMeshLabel>("TextMeshLabel");
    RegisterComponent<EventSystem>("EventSystem");
    RegisterComponent<Button>("Button");
    RegisterComponent<Toggle>("Toggle");
    RegisterComponent<ToggleGroup>("ToggleGroup");
    RegisterComponent<Slider>("Slider");
    RegisterComponent<Dropdown>("Dropdown");
    RegisterComponent<InputField>("InputField");
    RegisterComponent<Mask>("Mask");
}

}  // namespace Engine
