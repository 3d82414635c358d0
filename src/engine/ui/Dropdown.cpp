/*
 * Keeps a chosen index into a list of option texts and builds the popup for it from plain scene
 * objects. A click toggles the popup: opening creates a full-canvas blocker and then the list,
 * both under the root canvas, and each entry carries a DropdownItem that reports its index back
 * through Chosen. That closes the popup and passes the index to Set, where it is clamped, shown in
 * the caption and announced. The list reference doubles as the open state.
 */
#include "engine/ui/Dropdown.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/DropdownItem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace Engine {

void Dropdown::SetOptions(std::vector<std::string> options) {
    m_options = std::move(options);
    // Reclamps the old index, announcing it if fewer options force a change.
    Set(m_value, true);
    // Set returns early when the index stays the same, yet the text at that index may be new.
    RefreshCaption();
}

void Dropdown::AddOptions(const std::vector<std::string>& options) {
    m_options.insert(m_options.end(), options.begin(), options.end());
    // The first options added to an empty dropdown make index 0 show a text.
    RefreshCaption();
}

void Dropdown::ClearOptions() {
    m_options.clear();
    // Reset directly, so listeners are not told.
    m_value = 0;
    RefreshCaption();
}

void Dropdown::SetValue(int v) {
    Set(v, true);
}

void Dropdown::SetValueWithoutNotify(int v) {
    Set(v, false);
}

void Dropdown::Set(int v, bool notify) {
    // Keeps the index valid for RefreshCaption: with three options, 7 becomes 2 and -1 becomes 0.
    // An empty list always gives 0.
    v = m_options.empty() ? 0 : std::clamp(v, 0, static_cast<int>(m_options.size()) - 1);
    if (v == m_value) return;
    m_value = v;
    // Listeners run last, so they find the new value and caption in place.
    RefreshCaption();
    if (notify) m_onValueChanged.Invoke(v);
}

void Dropdown::SetCaptionText(Ref<Text> t) {
    m_caption = std::move(t);
    RefreshCaption();
}

void Dropdown::RefreshCaption() {
    if (Text* t = m_caption.get()) {
        t->SetText(m_options.empty() ? std::string() : m_options[static_cast<std::size_t>(m_value)]);
    }
}

void Dropdown::Show() {
    if (isExpanded() || !IsInteractable()) return;
    Canvas* canvas = Canvas::RootCanvasOf(transform());
    auto* self = dynamic_cast<RectTransform*>(transform());
    if (!canvas || !self || !canvas->rectTransform()) return;
    RectTransform* root = canvas->rectTransform();

    // The list hangs from the control's lower-left corner, in the canvas's own units.
    const auto corners = self->GetWorldCorners();
    // Going through world space makes the size and place right wherever the control sits in the
    // hierarchy.
    const Vector3 lowerLeft = root->InverseTransformPoint(corners[0]);
    const Vector3 upperRight = root->InverseTransformPoint(corners[2]);
    const float width = upperRight.x - lowerLeft.x, itemHeight = std::max(1.0f, upperRight.y - lowerLeft.y);
    const Rect canvasRect = root->rect();

    // Created before the list, so as an earlier sibling it lies beneath it and gets only the
    // clicks that miss the list.
    GameObject* blocker = GameObject::CreateWithRect("Blocker");
    blocker->transform()->SetParent(root, false);
    auto* br = static_cast<RectTransform*>(blocker->transform());
    br->SetAnchorMin({0, 0});
    br->SetAnchorMax({1, 1});
    br->SetSizeDelta({0, 0});
    br->SetAnchoredPosition({0, 0});
    blocker->AddComponent<Image>()->SetColor(Color::clear());
    blocker->AddComponent<DropdownItem>()->Bind(this, -1);
    m_blocker = blocker;

    GameObject* list = GameObject::CreateWithRect("Dropdown List");
    list->transform()->SetParent(root, false);
    auto* lr = static_cast<RectTransform*>(list->transform());
    lr->SetAnchorMin({0, 0});
    lr->SetAnchorMax({0, 0});
    lr->SetPivot({0, 1});
    lr->SetSizeDelta({width, itemHeight * static_cast<float>(m_options.size())});
    // Anchored positions count from the canvas's lower-left corner, but the point is relative to
    // its pivot. With a canvas rectangle starting at (-400, -300), a corner at (-100, 50) becomes
    // (300, 350).
    lr->SetAnchoredPosition({lowerLeft.x - canvasRect.x, lowerLeft.y - canvasRect.y});
    list->AddComponent<Image>()->SetColor({0.15f, 0.15f, 0.18f, 1});
    m_list = list;

    for (std::size_t i = 0; i < m_options.size(); ++i) {
        GameObject* item = GameObject::CreateWithRect("Item " + std::to_string(i));
        item->transform()->SetParent(lr, false);
        auto* ir = static_cast<RectTransform*>(item->transform());
        ir->SetAnchorMin({0, 1});
        ir->SetAnchorMax({1, 1});
        ir->SetPivot({0.5f, 1});
        ir->SetSizeDelta({0, itemHeight});
        // Entries stack down from the list's top edge: at height 30, entry 2 sits at -60.
        ir->SetAnchoredPosition({0, -itemHeight * static_cast<float>(i)});
        const bool chosen = static_cast<int>(i) == m_value;
        item->AddComponent<Image>()->SetColor(chosen ? Color{0.3f, 0.45f, 0.7f, 1}
                                                     : Color{0.22f, 0.22f, 0.26f, 1});
        item->AddComponent<DropdownItem>()->Bind(this, static_cast<int>(i));

        GameObject* label = GameObject::CreateWithRect("Item Label");
        label->transform()->SetParent(ir, false);
        auto* tr = static_cast<RectTransform*>(label->transform());
        tr->SetAnchorMin({0, 0});
        tr->SetAnchorMax({1, 1});
        // With stretched anchors, this makes the label 16 units narrower than its entry.
        tr->SetSizeDelta({-16, 0});
        tr->SetAnchoredPosition({0, 0});
        Text* text = label->AddComponent<Text>();
        // Leaves the entry's own image as the pointer's target.
        text->SetRaycastTarget(false);
        text->SetAlignment(TextAnchor::MiddleLeft);
        if (Text* caption = m_caption.get()) {
            text->SetFont(caption->font());
            text->SetFontSize(caption->fontSize());
        } else {
            text->SetFontSize(std::max(1, static_cast<int>(itemHeight * 0.5f)));
        }
        text->SetText(m_options[i]);
    }
}

void Dropdown::Hide() {
    // The list goes at the end of the frame (a click on it may still be in dispatch); it stops
    // drawing and taking pointers now.
    for (Ref<GameObject>* part : {&m_list, &m_blocker}) {
        if (GameObject* go = part->get()) {
            go->SetActive(false);
            Object::Destroy(go);
        }
        *part = nullptr;
    }
}

void Dropdown::Chosen(int index) {
    // Closes first, so value listeners see a collapsed dropdown and may open it again. The
    // blocker's -1 only closes.
    Hide();
    if (index >= 0) SetValue(index);
}

void Dropdown::OnPointerClick(PointerEventData&) {
    if (isExpanded()) {
        Hide();
    } else {
        Show();
    }
}

void Dropdown::OnDisable() {
    Selectable::OnDisable();
    // The popup hangs under the canvas root, not under this object, so it would stay visible if
    // not hidden here.
    Hide();
}

void Dropdown::Fields(FieldTable<Dropdown>& f) {
    SelectableFields(f);
    f.Add("options", &Dropdown::SetOptions)
        .Add("captionText", &Dropdown::SetCaptionText)
        .Add("value", &Dropdown::SetValueWithoutNotify)
        .Get(&Dropdown::value);
}

}  // namespace Engine
