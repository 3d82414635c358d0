#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Debug.h"
#include "engine/core/Listeners.h"
#include "engine/core/Math.h"

// The on-screen console for testers: collects every log message from any thread; a four-finger
// touch shows or hides it, and its "clear" button empties it.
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
    Engine::Vector2 scrollViewPos() const { return m_scrollViewPos; }
    void SetScrollViewPos(Engine::Vector2 pos) { m_scrollViewPos = pos; }

    static constexpr const char* kClearLabel = "clear";
    static constexpr float kClearButtonHeight = 80;

private:
    // The text lives apart from the component: a message may arrive on another thread while the
    // component is being destroyed, and must find the text still there.
    struct Sink {
        std::mutex mutex;
        std::string text;
        void Append(const std::string& line) {
            std::lock_guard lock(mutex);
            text += line;
            text += '\n';
        }
    };

    bool m_showLog = false;
    std::shared_ptr<Sink> m_logStr = std::make_shared<Sink>();
    Engine::Rect m_scrollViewRect;
    LabelStyle m_lblStyle;
    Engine::Vector2 m_scrollViewPos;
    Engine::ListenerId m_subscription = 0;
};
