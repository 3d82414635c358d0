#pragma once

namespace Engine {

// The interface toolkit as a whole.
class Ui {
public:
    // Makes every interface component usable in templates: Canvas, CanvasScaler, Image, RawImage,
    // Text, TextMeshLabel, EventSystem, Button, Toggle, ToggleGroup, Slider, Dropdown, InputField.
    static void RegisterComponents();
};

}  // namespace Engine
