#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Debug.h"
#include "engine/core/Listeners.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"

namespace Engine {
class Button;
class GameObject;
}  // namespace Engine
class LogCatLabel;

// The on-screen console for testers: collects every log message from any thread; a four-finger
// touch shows or hides it, and its "clear" button empties it. It draws on its own overlay canvas
// above every other one: a dark box over the console rectangle, the text scrolled inside it, and the
// button below. Until it is first shown it has no view at all; while hidden, its canvas is off.
class LogCat : public Engine::Behaviour {
public:
    struct LabelStyle {
        Engine::Color color = Engine::Color::white();
        bool wordWrap = true;
        int fontSize = 25;
    };

    // Creates the scene object "LogCat" carrying the console.
    static void Init();

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // The collection: the message and a line feed, nothing else.
    void logCallBack(const std::string& condition, const std::string& stackTrace, Engine::LogType type);
    // What the "clear" button does.
    void Clear();

    std::string text() const;
    bool showLog() const { return m_showLog; }
    const Engine::Rect& scrollViewRect() const { return m_scrollViewRect; }
    const LabelStyle& labelStyle() const { return m_lblStyle; }
    // How far the text is scrolled up from its first line, in pixels.
    Engine::Vector2 scrollViewPos() const { return m_scrollViewPos; }
    void SetScrollViewPos(Engine::Vector2 pos);

    // The view's pieces once it has been shown (null before).
    Engine::GameObject* view() const { return m_view.get(); }
    LogCatLabel* label() const { return m_label.get(); }
    Engine::Button* clearButton() const { return m_clear.get(); }

    static constexpr const char* kClearLabel = "clear";
    static constexpr float kClearButtonHeight = 80;
    static constexpr Engine::Color kBoxColor{0.1f, 0.1f, 0.1f, 0.8f};
    static constexpr Engine::Color kButtonColor{0.3f, 0.3f, 0.3f, 0.9f};

private:
    // The text lives apart from the component: a message may arrive on another thread while the
    // component is being destroyed, and must find the text still there. `clears` tells the view
    // that what it took so far is gone.
    struct Sink {
        std::mutex mutex;
        std::string text;
        std::uint64_t clears = 0;
        void Append(const std::string& line) {
            std::lock_guard lock(mutex);
            text += line;
            text += '\n';
        }
    };

    void SetShown(bool shown);
    void BuildView();
    // Hands the label what arrived since it last looked, and the scroll position.
    void SyncView();

    bool m_showLog = false;
    std::shared_ptr<Sink> m_logStr = std::make_shared<Sink>();
    Engine::Rect m_scrollViewRect;
    LabelStyle m_lblStyle;
    Engine::Vector2 m_scrollViewPos;
    Engine::ListenerId m_subscription = 0;

    Engine::Ref<Engine::GameObject> m_view;
    Engine::Ref<LogCatLabel> m_label;
    Engine::Ref<Engine::Button> m_clear;
    std::size_t m_shownSize = 0;  // bytes of the text the label has
    std::uint64_t m_shownClears = 0;
};
