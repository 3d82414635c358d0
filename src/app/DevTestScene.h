#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/core/Behaviour.h"

class DevTestSceneListener;

// The developer test scene: connects through ClientNet to AppConst::SocketAddress:SocketPort (the
// settings "SocketAddress" and "SocketPort" when the scripts set neither), sends "sayhello" with a
// fixed greeting once connected and logs the answer; a connection that fails or ends is logged with
// the connection's own state names. When the answer comes, the sound and the effect hooks run.
class DevTestScene : public Engine::Behaviour {
public:
    static constexpr const char* kGreeting = "hello from the developer test scene";

    // What plays when the answer comes (a sound and an effect); empty hooks are skipped.
    static inline std::function<void()> playSound;
    static inline std::function<void()> playEffect;

    DevTestScene();
    ~DevTestScene() override;

    void Start() override;
    void OnDestroy() override;

    const std::string& address() const { return m_address; }
    int port() const { return m_port; }
    bool answered() const { return m_answered; }

private:
    friend class DevTestSceneListener;
    void OnState(int state, const std::string& name);

    std::shared_ptr<DevTestSceneListener> m_listener;
    std::string m_address;
    int m_port = 0;
    bool m_sent = false;
    bool m_answered = false;
};
