/*
 * An on-screen log viewer. The log callback appends messages to a shared sink, and the main-thread
 * side copies new text from there into a label while the view is shown. The sink's mutex guards
 * that copying, Clear and text(). Start has to run before the view is built, because it sets the
 * rectangle the layout uses. The view is built the first time it is shown and afterwards only
 * switched on and off.
 */
#include "runtime/LogCat.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Screen.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/Mask.h"
#include "engine/ui/Text.h"
#include "runtime/LogCatLabel.h"
#include "runtime/LogCatScrollView.h"

namespace {

// A child placed like an immediate-mode rectangle: `r` from the top left of the screen, y down.
Engine::RectTransform* Place(Engine::GameObject* go, Engine::Transform* parent, const Engine::Rect& r) {
    // The cast below relies on the object having been made with CreateWithRect. Anchors and pivot
    // all sit at the parent's top left corner, where y grows upwards, so a rectangle starting 900
    // down gets an anchored y of -900.
    go->transform()->SetParent(parent, false);
    auto* rt = static_cast<Engine::RectTransform*>(go->transform());
    rt->SetAnchorMin({0, 1});
    rt->SetAnchorMax({0, 1});
    rt->SetPivot({0, 1});
    rt->SetAnchoredPosition({r.x, -r.y});
    rt->SetSizeDelta({r.width, r.height});
    return rt;
}

// With the anchors on opposite corners and a zero size delta, the child takes its parent's size
// and follows it.
void Fill(Engine::RectTransform* rt) {
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({1, 1});
    rt->SetPivot({0.5f, 0.5f});
    rt->SetAnchoredPosition({0, 0});
    rt->SetSizeDelta({0, 0});
}

}  // namespace

void LogCat::Init() {
    Engine::GameObject::Create("LogCat")->AddComponent<LogCat>();
}

void LogCat::Start() {
    // The callback holds the sink weakly and does not capture this, so a message that arrives once
    // the component and its sink are gone is dropped.
    std::weak_ptr<Sink> sink = m_logStr;
    m_subscription = Engine::Application::AddLogMessageReceivedThreaded(
        [sink](const std::string& condition, const std::string&, Engine::LogType) {
            if (auto s = sink.lock()) s->Append(condition);
        });
    // Measured once, here. On a screen 1000 high the text area takes the top 900 and the Clear
    // button starts at 900.
    m_scrollViewRect = {0, 0, static_cast<float>(Engine::Screen::width()),
                        0.9f * static_cast<float>(Engine::Screen::height())};
    m_lblStyle = LabelStyle{};
}

void LogCat::Update() {
    // The press has to come in a frame with exactly four touches; the same gesture hides the view
    // again.
    if (Engine::Input::GetMouseButtonDown(0) && Engine::Input::touchCount() == 4) SetShown(!m_showLog);
    if (m_showLog) SyncView();
}

void LogCat::OnDestroy() {
    if (m_subscription) Engine::Application::RemoveLogMessageReceivedThreaded(m_subscription);
    // Zero stands for no subscription, so a second call removes nothing.
    m_subscription = 0;
}

void LogCat::SetShown(bool shown) {
    m_showLog = shown;
    if (shown && !m_view) BuildView();
    if (Engine::GameObject* view = m_view.get()) view->SetActive(shown);
    // Fills the label at once with what was logged while the view was hidden.
    if (shown) SyncView();
}

void LogCat::BuildView() {
    const Engine::Rect& r = m_scrollViewRect;
    Engine::GameObject* view = Engine::GameObject::CreateWithRect("LogCatView");
    view->transform()->SetParent(transform(), false);
    // Over everything else, whatever the game's canvases ask for.
    view->AddComponent<Engine::Canvas>()->SetSortingOrder(INT_MAX);
    // The button needs someone to turn pointers into clicks; a game without interface has none.
    if (!Engine::EventSystem::current()) view->AddComponent<Engine::EventSystem>();

    Engine::GameObject* box = Engine::GameObject::CreateWithRect("Box");
    Place(box, view->transform(), r);
    box->AddComponent<Engine::Image>()->SetColor(kBoxColor);

    Engine::GameObject* scroll = Engine::GameObject::CreateWithRect("ScrollView");
    Place(scroll, view->transform(), r);
    // The viewport shows nothing itself; its graphic is there to catch the drags.
    scroll->AddComponent<Engine::Image>()->SetColor(Engine::Color::clear());
    scroll->AddComponent<Engine::Mask>()->SetShowMaskGraphic(false);
    scroll->AddComponent<LogCatScrollView>()->onScroll = [this](float dy) {
        SetScrollViewPos({m_scrollViewPos.x, m_scrollViewPos.y + dy});
    };
    Engine::GameObject* text = Engine::GameObject::CreateWithRect("Label");
    text->transform()->SetParent(scroll->transform(), false);
    Fill(static_cast<Engine::RectTransform*>(text->transform()));
    LogCatLabel* label = text->AddComponent<LogCatLabel>();
    label->SetStyle(m_lblStyle.fontSize, m_lblStyle.wordWrap, m_lblStyle.color);
    m_label = label;

    Engine::GameObject* button = Engine::GameObject::CreateWithRect("Clear");
    Place(button, view->transform(), {r.x, r.y + r.height, r.width, kClearButtonHeight});
    Engine::Image* face = button->AddComponent<Engine::Image>();
    face->SetColor(kButtonColor);
    Engine::Button* clear = button->AddComponent<Engine::Button>();
    clear->SetTargetGraphic(face);
    clear->onClick().Add([this] { Clear(); });
    m_clear = clear;
    Engine::GameObject* caption = Engine::GameObject::CreateWithRect("Text");
    caption->transform()->SetParent(button->transform(), false);
    Fill(static_cast<Engine::RectTransform*>(caption->transform()));
    Engine::Text* words = caption->AddComponent<Engine::Text>();
    words->SetText(kClearLabel);
    words->SetFontSize(m_lblStyle.fontSize);
    words->SetAlignment(Engine::TextAnchor::MiddleCenter);
    // The caption covers the button's face, so it must not take the pointer hits meant for the
    // button.
    words->SetRaycastTarget(false);

    m_view = view;
    // The new label is empty, so counting from zero makes the next SyncView copy all the text
    // gathered so far.
    m_shownSize = 0;
    m_shownClears = 0;
}

void LogCat::SyncView() {
    LogCatLabel* label = m_label.get();
    if (!label) return;
    {
        // Only what arrived since the last look is copied: the text may be megabytes long.
        std::lock_guard lock(m_logStr->mutex);
        // Size alone can't reveal a clear followed by more logging. If 500 bytes were shown, then
        // cleared, and 800 new ones came, the text would seem to have grown by 300 and the label
        // would keep the old 500. The changed clear count makes it start afresh.
        if (m_logStr->clears != m_shownClears || m_logStr->text.size() < m_shownSize) {
            label->Clear();
            m_shownSize = 0;
            m_shownClears = m_logStr->clears;
        }
        if (m_logStr->text.size() > m_shownSize) {
            // The string_view points into the shared text, so this has to happen while the lock is
            // held.
            label->Append(std::string_view(m_logStr->text).substr(m_shownSize));
            m_shownSize = m_logStr->text.size();
        }
    }
    // The position is kept within what the text fills beyond the view, as the last layout found.
    const float most = std::max(0.0f, label->contentHeight() - label->viewHeight());
    // Content 1500 high in a view of 900 allows scrolling from 0 to 600. Content shorter than the
    // view gives 0, which keeps the upper bound from falling below the lower one.
    m_scrollViewPos.y = std::clamp(m_scrollViewPos.y, 0.0f, most);
    label->SetScroll(m_scrollViewPos.y);
}

void LogCat::SetScrollViewPos(Engine::Vector2 pos) {
    // A position with a non-finite part is ignored whole and the last one stays. Only the top is
    // bounded here; SyncView applies the lower end on its next pass.
    if (!std::isfinite(pos.x) || !std::isfinite(pos.y)) return;
    m_scrollViewPos = {pos.x, std::max(0.0f, pos.y)};
    if (LogCatLabel* label = m_label.get()) label->SetScroll(m_scrollViewPos.y);
}

void LogCat::logCallBack(const std::string& condition, const std::string&, Engine::LogType) {
    m_logStr->Append(condition);
}

// Touches the sink alone. The label still shows the old text until SyncView notices the new count.
void LogCat::Clear() {
    std::lock_guard lock(m_logStr->mutex);
    m_logStr->text.clear();
    ++m_logStr->clears;
}

std::string LogCat::text() const {
    std::lock_guard lock(m_logStr->mutex);
    // The returned copy is made before the lock is released, so a message logged meanwhile can't
    // change it halfway.
    return m_logStr->text;
}
