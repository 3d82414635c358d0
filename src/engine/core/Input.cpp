/*
 * Gathers input as it arrives and presents it to game code frame by frame. Presses, releases and
 * typed text collect in "since frame" fields; BeginFrame moves them to the "this frame" fields
 * that the Down, Up and inputString queries read, and EndFrame clears those. Held state, pointer
 * and touches skip this step and change at once. Everything lives in one shared state that is
 * accessed without a lock.
 */
#include "engine/core/Input.h"

#include <array>
#include <stdexcept>

#include "engine/core/Debug.h"

namespace Engine {

namespace {
constexpr int kButtons = 3;
// Sizes the key arrays by the value of F3. KeyIndex rejects larger values, so a key added after F3
// needs this bound raised.
constexpr int kKeys = static_cast<int>(KeyCode::F3) + 1;

// Held, went down and went up, split like the buttons into "since the last frame" and "this frame".
struct KeyState {
    std::array<bool, kKeys> held{};
    // Kept apart from held so that a quick tap is not lost: a press and release between two frames
    // leave held false, yet both Down and Up are reported in the next frame.
    std::array<bool, kKeys> pressedSinceFrame{};
    std::array<bool, kKeys> releasedSinceFrame{};
    std::array<bool, kKeys> downThisFrame{};
    std::array<bool, kKeys> upThisFrame{};
};

struct InputState {
    std::vector<Touch> touches;
    Vector2 pointer;
    std::array<bool, kButtons> held{};
    std::array<bool, kButtons> pressedSinceFrame{};
    std::array<bool, kButtons> releasedSinceFrame{};
    std::array<bool, kButtons> downThisFrame{};
    std::array<bool, kButtons> upThisFrame{};
    KeyState keys;
    std::string textSinceFrame;
    std::string textThisFrame;
    bool textOverflowLogged = false;  // the frame's text was cut
};

InputState& State() {
    static InputState state;
    return state;
}

bool Valid(int button) {
    return button >= 0 && button < kButtons;
}

// Gives -1 for a value outside the arrays; queries then answer false and presses or releases are
// ignored.
int KeyIndex(KeyCode key) {
    int i = static_cast<int>(key);
    return i >= 0 && i < kKeys ? i : -1;
}

bool InRange(unsigned char c, unsigned char lo, unsigned char hi) {
    return c >= lo && c <= hi;
}

// Appends `in` to `out` with every ill-formed sequence replaced by U+FFFD, one replacement per
// maximal subpart (the Unicode recommendation), so a stray byte never swallows the valid text after it.
void AppendUtf8(std::string& out, std::string_view in) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::size_t i = 0;
    while (i < in.size()) {
        auto b = static_cast<unsigned char>(in[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        int trail = 0;
        unsigned char lo = 0x80, hi = 0xBF;  // the range of the first continuation byte
        // Bytes 0x80 to 0xC1 and 0xF5 to 0xFF cannot start a sequence. They match no branch, keep
        // trail at 0 and are replaced one at a time.
        if (InRange(b, 0xC2, 0xDF)) {
            trail = 1;
        } else if (InRange(b, 0xE0, 0xEF)) {
            trail = 2;
            if (b == 0xE0) lo = 0xA0;  // overlong
            if (b == 0xED) hi = 0x9F;  // surrogates
        } else if (InRange(b, 0xF0, 0xF4)) {
            trail = 3;
            if (b == 0xF0) lo = 0x90;  // overlong
            if (b == 0xF4) hi = 0x8F;  // beyond U+10FFFF
        }
        // Counts the bytes used: the lead plus each continuation byte accepted so far.
        std::size_t n = 1;
        bool complete = trail > 0;
        for (int k = 0; k < trail; ++k) {
            // The text ended inside a sequence. Each call stands alone, so a character split over
            // two calls is not joined.
            if (i + n >= in.size()) {
                complete = false;
                break;
            }
            auto c = static_cast<unsigned char>(in[i + n]);
            // Only the first continuation byte has the narrowed range; later ones may be anything
            // from 0x80 to 0xBF.
            if (!InRange(c, k == 0 ? lo : 0x80, k == 0 ? hi : 0xBF)) {
                complete = false;
                break;
            }
            ++n;
        }
        if (complete) {
            out.append(in.substr(i, n));
        } else {
            out.append(kReplacement);
        }
        // The byte that broke a sequence is not counted, so it is read again as a new start. E2 82
        // 41 uses two bytes for one replacement and then keeps the "A".
        i += n;
    }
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

// Refers to the live list, so its contents change with the next SetTouches or Reset; GetTouch
// returns a copy.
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

bool Input::GetKey(KeyCode key) {
    int i = KeyIndex(key);
    return i >= 0 && State().keys.held[i];
}
bool Input::GetKeyDown(KeyCode key) {
    int i = KeyIndex(key);
    return i >= 0 && State().keys.downThisFrame[i];
}
bool Input::GetKeyUp(KeyCode key) {
    int i = KeyIndex(key);
    return i >= 0 && State().keys.upThisFrame[i];
}
const std::string& Input::inputString() {
    return State().textThisFrame;
}

void Input::SetTouches(std::vector<Touch> touches) {
    State().touches = std::move(touches);
}

void Input::PressButton(int button) {
    if (!Valid(button)) return;
    // Held changes at once, while GetMouseButtonDown reports the press only after the next
    // BeginFrame.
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

void Input::PressKey(KeyCode key) {
    int i = KeyIndex(key);
    if (i < 0) return;
    State().keys.held[i] = true;
    State().keys.pressedSinceFrame[i] = true;
}

void Input::ReleaseKey(KeyCode key) {
    int i = KeyIndex(key);
    if (i < 0) return;
    State().keys.held[i] = false;
    State().keys.releasedSinceFrame[i] = true;
}

void Input::AddInputString(std::string_view utf8) {
    InputState& s = State();
    // Once a frame's text is cut, later pieces are dropped too: fragments after a gap would read as
    // text that was never typed.
    if (s.textOverflowLogged) return;
    std::string text;
    AppendUtf8(text, utf8);
    // Cannot wrap below zero: the collected text never exceeds the limit, because each piece is
    // cut to the room left. The room is measured after repair, since a replacement takes three
    // bytes and may be longer than what it replaces.
    std::size_t room = kMaxInputString - s.textSinceFrame.size();
    if (text.size() > room) {
        // Cut on a character boundary so the kept text stays UTF-8.
        std::size_t cut = room;
        // text[cut] is the first byte to be dropped; while it is a continuation byte, the cut
        // would split a character. With room 4 and "abc" followed by E2 82 AC, cut moves from 4 to
        // 3 and "abc" is kept.
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
            --cut;
        text.resize(cut);
        if (!s.textOverflowLogged) {
            // Set before logging, so a log listener that adds text returns early instead of
            // reporting again.
            s.textOverflowLogged = true;
            Debug::LogError("Input: more than " + std::to_string(kMaxInputString) +
                            " bytes of text in one frame; the rest is dropped");
        }
    }
    s.textSinceFrame += text;
}

void Input::Reset() {
    // Also forgets held buttons and keys, without reporting them as released.
    State() = InputState{};
}

// Call once per frame before game code reads input. A second call without new events would replace
// this frame's presses, releases and text with empty ones.
void Input::BeginFrame() {
    InputState& s = State();
    s.downThisFrame = s.pressedSinceFrame;
    s.upThisFrame = s.releasedSinceFrame;
    s.pressedSinceFrame = {};
    s.releasedSinceFrame = {};
    s.keys.downThisFrame = s.keys.pressedSinceFrame;
    s.keys.upThisFrame = s.keys.releasedSinceFrame;
    s.keys.pressedSinceFrame = {};
    s.keys.releasedSinceFrame = {};
    s.textThisFrame = std::move(s.textSinceFrame);
    // A moved-from string has unspecified contents, so it is cleared explicitly before new text is
    // added.
    s.textSinceFrame.clear();
    // Text is accepted again after an overflow in the previous frame.
    s.textOverflowLogged = false;
}

// Leaves held state and the "since frame" fields alone, so a key stays down across frames and
// events arriving before the next BeginFrame are kept.
void Input::EndFrame() {
    InputState& s = State();
    s.downThisFrame = {};
    s.upThisFrame = {};
    s.keys.downThisFrame = {};
    s.keys.upThisFrame = {};
    s.textThisFrame.clear();
}

}  // namespace Engine
