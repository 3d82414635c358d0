#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/ComponentFields.h"
#include "engine/core/Object.h"

namespace Engine {
class Button;
class Image;
class Slider;
class Toggle;
}  // namespace Engine

class DevTestSceneListener;

// The developer test scene: connects through ClientNet to AppConst::SocketAddress:SocketPort (the
// settings "SocketAddress" and "SocketPort" when the scripts set neither), sends "sayhello" with a
// fixed greeting once connected and logs the answer; a connection that fails or ends is logged with
// the connection's own state names. When the answer comes, the sound and the effect hooks run.
//
// Before it connects it shows the game data at work, as its fields ask (a template sets them; -1 skips
// a step): it changes the language (stored and announced), logs a localised text in the language now
// chosen, and looks a resource up by id and loads it; with trafficReport it counts the connection's
// traffic and logs the report once answered. It puts a sprite, named alone, on an image of the screen.
class DevTestScene : public Engine::Behaviour {
public:
    static constexpr const char* kGreeting = "hello from the developer test scene";

    int language = -1;           // the language to change to (0, 1, 2)
    int textId = -1;             // the localised text to show
    int resourceId = -1;         // the resource to look up and load
    bool trafficReport = false;  // count the connection's traffic and log its report after the answer
    std::string music;           // played from the start, fading in (an audioConfig name)
    std::string answerSound;     // played when the answer comes (an audioConfig name)
    int answerEffect = -1;       // the particle effect (a resource id) played when the answer comes
    // Controls of the first screen whose use it logs (until the scripts take them over).
    Engine::Ref<Engine::Button> button;
    Engine::Ref<Engine::Slider> slider;
    Engine::Ref<Engine::Toggle> toggle;
    // An image of the first screen and the sprite it shows, found by name through the sprite table.
    Engine::Ref<Engine::Image> image;
    std::string sprite;
    static void Fields(Engine::FieldTable<DevTestScene>& f);

    // What plays when the answer comes (a sound and an effect); empty hooks are skipped.
    static inline std::function<void()> playSound;
    static inline std::function<void()> playEffect;

    DevTestScene();
    ~DevTestScene() override;

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    const std::string& address() const { return m_address; }
    int port() const { return m_port; }
    bool answered() const { return m_answered; }

private:
    friend class DevTestSceneListener;
    void ShowGameData() const;
    void WatchControls();
    void ShowSprite();
    void OnState(int state, const std::string& name);
    // The answer's sound and effect.
    void Celebrate();

    std::shared_ptr<DevTestSceneListener> m_listener;
    std::string m_address;
    int m_port = 0;
    bool m_sent = false;
    bool m_answered = false;
    bool m_reportDue = false;  // the answer came: its bytes are counted once its dispatch is over
};
