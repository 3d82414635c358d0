/*
 * Each frame the current system feeds typed keys to the selected input field, then turns every
 * touch, or the mouse when there is none, into one Process call per pointer. Process raycasts,
 * updates hover, then handles press, drag and release in that order, so a press and release in one
 * frame still give down, up and click. What must last between frames lives in the pointer's entry
 * in m_pointers: the hovered object, the press target, the drag target and the press position.
 * Handlers are found by walking up from the topmost hit.
 */
#include "engine/ui/EventSystem.h"

#include <algorithm>

#include "engine/core/Input.h"
#include "engine/core/RectTransform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/InputField.h"

namespace Engine {

namespace {
// The list is a static inside a function, so it exists by the first call, whatever order static
// objects are built in.
std::vector<EventSystem*>& Systems() {
    static std::vector<EventSystem*> systems;
    return systems;
}

// The mouse's key in m_pointers. Fingers are stored there under their own ids, so it must be an id
// that no finger has.
constexpr int kMouse = -1;

// The object and its parents, the object first.
std::vector<GameObject*> Chain(GameObject* go) {
    std::vector<GameObject*> out;
    for (Transform* t = go ? go->transform() : nullptr; t; t = t->parent())
        out.push_back(t->gameObject());
    return out;
}

bool Holds(const std::vector<GameObject*>& chain, GameObject* go) {
    return std::find(chain.begin(), chain.end(), go) != chain.end();
}
}  // namespace

EventSystem* EventSystem::current() {
    return Systems().empty() ? nullptr : Systems().back();
}

void EventSystem::OnEnable() {
    // Erasing first keeps one entry per system, and pushing to the back makes a re-enabled system
    // the current one.
    std::erase(Systems(), this);
    Systems().push_back(this);
}

void EventSystem::OnDisable() {
    std::erase(Systems(), this);
    m_pointers.clear();
}

std::vector<Graphic*> EventSystem::RaycastAll(Vector2 screenPosition) {
    std::vector<Graphic*> hits;
    std::vector<Canvas*> canvases = Canvas::allCanvases();
    // Canvases are walked from the back of the list, so the last one adds its hits first. Process
    // looks at the front hit alone.
    for (auto c = canvases.rbegin(); c != canvases.rend(); ++c)
        (*c)->Raycast(screenPosition, hits);
    return hits;
}

void EventSystem::SetSelectedGameObject(GameObject* go) {
    if (m_selected.get() == go) return;
    GameObject* old = m_selected.get();
    // The new selection is stored before OnDeselect runs, so a handler that asks sees the new
    // object. If that handler selects something else, the check below keeps OnSelect from reaching
    // an object that has already lost the selection.
    m_selected = go;
    Execute<IDeselectHandler>(old, [](IDeselectHandler& h) { h.OnDeselect(); });
    if (m_selected.get() == go) Execute<ISelectHandler>(go, [](ISelectHandler& h) { h.OnSelect(); });
}

bool EventSystem::IsPointerOverGameObject() const {
    for (const auto& [id, e] : m_pointers) {
        if (e.pointerEnter) return true;
    }
    return false;
}

void EventSystem::ForwardKeyboard() {
    GameObject* selected = m_selected.get();
    InputField* field = selected ? selected->GetComponent<InputField>() : nullptr;
    if (!field || !field->isActiveAndEnabled()) return;
    // The text keeps the order things were typed in: "\b" and "\n" stand for Backspace and Return
    // where they were pressed between the characters.
    const std::string& typed = Input::inputString();
    std::size_t run = 0;
    // The loop runs one step past the end to flush the last run. For "ab\bc" it sends "ab" at i =
    // 2, then Backspace, sets run to 3, and sends "c" at i = 4.
    for (std::size_t i = 0; i <= typed.size(); ++i) {
        if (i < typed.size() && typed[i] != '\b' && typed[i] != '\n') continue;
        if (i > run) field->ProcessText(std::string_view(typed).substr(run, i - run));
        if (i < typed.size())
            field->ProcessKey(typed[i] == '\b' ? InputField::Key::Backspace : InputField::Key::Enter);
        run = i + 1;
    }
    static constexpr std::pair<KeyCode, InputField::Key> kKeys[] = {
        {KeyCode::Delete, InputField::Key::Delete},    {KeyCode::LeftArrow, InputField::Key::Left},
        {KeyCode::RightArrow, InputField::Key::Right}, {KeyCode::Home, InputField::Key::Home},
        {KeyCode::End, InputField::Key::End},          {KeyCode::Escape, InputField::Key::Escape},
    };
    for (const auto& [code, key] : kKeys) {
        if (Input::GetKeyDown(code)) field->ProcessKey(key);
    }
}

void EventSystem::Update() {
    if (current() != this) return;
    // Keys go first, so they reach the field that was selected before this frame's press can move
    // the selection.
    ForwardKeyboard();
    const std::vector<Touch>& touches = Input::touches();
    if (touches.empty()) {
        PointerEventData& e = m_pointers[kMouse];
        e.pointerId = kMouse;
        const Vector2 pos = Input::mousePosition();
        e.delta = pos - e.position;
        e.position = pos;
        Process(e, Input::GetMouseButtonDown(0), Input::GetMouseButtonUp(0), false);
        return;
    }
    for (const Touch& touch : touches) {
        // A finger without an entry counts as just pressed, even if its Began phase was never seen
        // here. This must be asked before the next line, which creates the entry.
        const bool began = touch.phase == TouchPhase::Began || !m_pointers.contains(touch.fingerId);
        PointerEventData& e = m_pointers[touch.fingerId];
        e.pointerId = touch.fingerId;
        e.delta = began ? Vector2{} : touch.position - e.position;
        e.position = touch.position;
        const bool ended = touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Canceled;
        Process(e, began, ended, touch.phase == TouchPhase::Canceled);
        if (ended) {
            // A lifted finger is over nothing any more.
            UpdateHover(e, nullptr);
            // The entry goes last, because e refers into the map and the hover update still uses
            // it.
            m_pointers.erase(touch.fingerId);
        }
    }
}

void EventSystem::Process(PointerEventData& e, bool pressed, bool released, bool cancelled) {
    const std::vector<Graphic*> hits = RaycastAll(e.position);
    GameObject* hit = hits.empty() ? nullptr : hits.front()->gameObject();
    UpdateHover(e, hit);

    if (pressed) {
        e.pressPosition = e.position;
        e.eligibleForClick = true;
        e.dragging = false;
        e.rawPointerPress = hit;
        // Pressing where no select handler is found passes null, which deselects the current
        // object.
        SetSelectedGameObject(FindHandler<ISelectHandler>(hit));
        GameObject* press = FindHandler<IPointerDownHandler>(hit);
        if (press) {
            Execute<IPointerDownHandler>(press, [&](IPointerDownHandler& h) { h.OnPointerDown(e); });
        } else {
            // With no down handler up the chain, the nearest click handler becomes the press
            // target, so it can still be clicked.
            press = FindHandler<IPointerClickHandler>(hit);
        }
        e.pointerPress = press;
        e.pointerDrag = FindHandler<IDragHandler>(hit);
    }

    GameObject* drag = e.pointerDrag.get();
    if (drag && e.rawPointerPress != nullptr) {
        // The distance is measured from the press point, not from the last frame. With a threshold
        // of 5, a press at (100, 100) starts to drag at (103, 104). OnDrag follows OnBeginDrag in
        // the same frame.
        if (!e.dragging && (e.position - e.pressPosition).magnitude() >= m_dragThreshold) {
            e.dragging = true;
            Execute<IBeginDragHandler>(drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(e); });
            // Dragging something else than what was pressed lets go of the press: no click follows.
            if (GameObject* press = e.pointerPress.get(); press && press != drag) {
                Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
                e.eligibleForClick = false;
                e.pointerPress = nullptr;
            }
            Execute<IDragHandler>(drag, [&](IDragHandler& h) { h.OnDrag(e); });
        } else if (e.dragging && (e.delta.x != 0 || e.delta.y != 0)) {
            Execute<IDragHandler>(drag, [&](IDragHandler& h) { h.OnDrag(e); });
        }
    }

    if (released) Release(e, hit, cancelled);
}

void EventSystem::Release(PointerEventData& e, GameObject* hit, bool cancelled) {
    GameObject* press = e.pointerPress.get();
    if (press) Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(e); });
    // A click needs the release to resolve to the pressed object, not to hit the same graphic:
    // pressing a button's label and releasing on its background still clicks the button.
    if (!cancelled && press && e.eligibleForClick && FindHandler<IPointerClickHandler>(hit) == press) {
        ++e.clickCount;
        Execute<IPointerClickHandler>(press, [&](IPointerClickHandler& h) { h.OnPointerClick(e); });
    }
    if (GameObject* drag = e.pointerDrag.get(); drag && e.dragging)
        Execute<IEndDragHandler>(drag, [&](IEndDragHandler& h) { h.OnEndDrag(e); });
    e.pointerPress = nullptr;
    e.pointerDrag = nullptr;
    e.rawPointerPress = nullptr;
    e.dragging = false;
    e.eligibleForClick = false;
}

void EventSystem::UpdateHover(PointerEventData& e, GameObject* hit) {
    // Only the difference between the two parent chains gets events. Moving from a label to the
    // button that holds it sends the label an exit and the button nothing.
    if (e.pointerEnter.get() == hit) return;
    const std::vector<GameObject*> before = Chain(e.pointerEnter.get());
    const std::vector<GameObject*> after = Chain(hit);
    e.pointerEnter = hit;
    for (GameObject* go : before) {
        if (!Holds(after, go))
            Execute<IPointerExitHandler>(go, [&](IPointerExitHandler& h) { h.OnPointerExit(e); });
    }
    // Exits innermost first, enters outermost first: a parent is entered before its children.
    for (auto it = after.rbegin(); it != after.rend(); ++it) {
        GameObject* go = *it;
        if (!Holds(before, go))
            Execute<IPointerEnterHandler>(go, [&](IPointerEnterHandler& h) { h.OnPointerEnter(e); });
    }
}

}  // namespace Engine
