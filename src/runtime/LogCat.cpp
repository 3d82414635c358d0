#include "runtime/LogCat.h"

#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/Screen.h"

void LogCat::Init() {
    Engine::GameObject::Create("LogCat")->AddComponent<LogCat>();
}

void LogCat::Start() {
    std::weak_ptr<Sink> sink = m_logStr;
    m_subscription = Engine::Application::AddLogMessageReceivedThreaded(
        [sink](const std::string& condition, const std::string&, Engine::LogType) {
            if (auto s = sink.lock()) s->Append(condition);
        });
    m_scrollViewRect = {0, 0, static_cast<float>(Engine::Screen::width()),
                        0.9f * static_cast<float>(Engine::Screen::height())};
    m_lblStyle = LabelStyle{};
}

void LogCat::Update() {
    if (Engine::Input::GetMouseButtonDown(0) && Engine::Input::touchCount() == 4) m_showLog = !m_showLog;
}

void LogCat::OnDestroy() {
    if (m_subscription) Engine::Application::RemoveLogMessageReceivedThreaded(m_subscription);
    m_subscription = 0;
}

void LogCat::logCallBack(const std::string& condition, const std::string&, Engine::LogType) {
    m_logStr->Append(condition);
}

void LogCat::Clear() {
    std::lock_guard lock(m_logStr->mutex);
    m_logStr->text.clear();
}

std::string LogCat::text() const {
    std::lock_guard lock(m_logStr->mutex);
    return m_logStr->text;
}
