#include "engine/core/Input.h"

#include <array>
#include <stdexcept>

namespace Engine {

namespace {
constexpr int kButtons = 3;

struct InputState {
    std::vector<Touch> touches;
    Vector2 pointer;
    std::array<bool, kButtons> held{};
    std::array<bool, kButtons> pressedSinceFrame{};
    std::array<bool, kButtons> releasedSinceFrame{};
    std::array<bool, kButtons> downThisFrame{};
    std::array<bool, kButtons> upThisFrame{};
};

InputState& State() {
    static InputState state;
    return state;
}

bool Valid(int button) {
    return button >= 0 && button < kButtons;
}
}  // namespace

int Input::touchCount() {
    return static_cast<int>(State().touches.size());
}

Touch Input::GetTouch(int index) {
    const auto& t = State().touches;
    if (index < 0 || index >= static_cast<int>(t.size())) throw std::out_of_range("Index out of bounds.");
    return t[static_cast<std::size_t>(index)];
}

const std::vector<Touch>& Input::touches() {
    return State().touches;
}
bool Input::GetMouseButton(int button) {
    return Valid(button) && State().held[button];
}
bool Input::GetMouseButtonDown(int button) {
    return Valid(button) && State().downThisFrame[button];
}
bool Input::GetMouseButtonUp(int button) {
    return Valid(button) && State().upThisFrame[button];
}
Vector2 Input::mousePosition() {
    return State().pointer;
}

void Input::SetTouches(std::vector<Touch> touches) {
    State().touches = std::move(touches);
}

void Input::PressButton(int button) {
    if (!Valid(button)) return;
    State().held[button] = true;
    State().pressedSinceFrame[button] = true;
}

void Input::ReleaseButton(int button) {
    if (!Valid(button)) return;
    State().held[button] = false;
    State().releasedSinceFrame[button] = true;
}

void Input::SetPointerPosition(Vector2 position) {
    State().pointer = position;
}

void Input::Reset() {
    State() = InputState{};
}

void Input::BeginFrame() {
    InputState& s = State();
    s.downThisFrame = s.pressedSinceFrame;
    s.upThisFrame = s.releasedSinceFrame;
    s.pressedSinceFrame = {};
    s.releasedSinceFrame = {};
}

void Input::EndFrame() {
    InputState& s = State();
    s.downThisFrame = {};
    s.upThisFrame = {};
}

}  // namespace Engine
