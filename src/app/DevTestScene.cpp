/*
 * Start runs the local steps first (game data, control logging, sprite, music), then settles the
 * address and connects. From there the connection drives the scene: its states come through the
 * listener to OnState, the first success sends the request, and the reply's callback logs it,
 * plays sound and effect and marks the traffic report as due. Update writes that report on a later
 * call. The flags m_sent and m_answered let one greeting and one answer through, however often the
 * connection succeeds.
 */
#include "app/DevTestScene.h"

#include <fmt/format.h>

#include "app/settings/AppConst.h"
#include "audio/AudioMgr.h"
#include "config/I18N.h"
#include "config/LanguageMgr.h"
#include "engine/assets/Asset.h"
#include "engine/core/Settings.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Toggle.h"
#include "net/ClientNet.h"
#include "net/NetDataAnalysis.h"
#include "resources/SpriteManager.h"
#include "resources/registry/ResourceManager.h"
#include "runtime/GameLogger.h"
#include "ui/ParticleManager.h"

// Forwards the connection's states to the scene while it lives; the connection keeps its listeners.
class DevTestSceneListener : public INetStateListener {
public:
    explicit DevTestSceneListener(DevTestScene* scene) : scene(scene) {}
    void OnNetStateChanged(NetState state, const std::optional<std::string>& param) override {
        // The connection can hold the listener longer than the scene lives; once the pointer is
        // cleared, late states are dropped here.
        if (!scene) return;
        std::string name = NetStateName(state);
        // A state that carries a parameter shows it in brackets: the parameter "timeout" adds "
        // (timeout)" to the state's name.
        if (param) name += " (" + *param + ")";
        scene->OnState(static_cast<int>(state), name);
    }
    DevTestScene* scene;
};

// The listener is shared with the connection but points back at the scene without owning it, so
// the scene has to clear that pointer before it goes.
DevTestScene::DevTestScene() : m_listener(std::make_shared<DevTestSceneListener>(this)) {}

DevTestScene::~DevTestScene() {
    // Repeats what OnDestroy does, for a scene that is deleted without it; clearing the pointer
    // twice changes nothing.
    m_listener->scene = nullptr;
}

namespace {

const char* LanguageName(int language) {
    switch (language) {
        case 1:
            return "traditional Chinese";
        case 2:
            return "English";
        // Whatever is neither 1 nor 2 reads as simplified Chinese, 0 included.
        default:
            return "simplified Chinese";
    }
}

}  // namespace

void DevTestScene::ShowGameData() const {
    // The language comes first so that the text below is looked up in the new one. 0 is a real
    // choice here, so the test is for negative values and not for zero.
    if (language >= 0) {
        LanguageMgr::instance().ChangeLanguageType(language);
        GameLogger::Log(
            fmt::format("DevTestScene: language changed to {0} ({1})", language, LanguageName(language)));
    }
    if (textId >= 0) {
        // Taken from the manager and not from the field: with language at -1 the text still
        // appears under the language that was already in use.
        const int chosen = LanguageMgr::instance().languageIndex();
        GameLogger::Log(fmt::format("DevTestScene: text {0} in {1}: {2}", textId, LanguageName(chosen),
                                    I18N::instance().GetString(textId)));
    }
    if (resourceId >= 0) {
        ResourceManager& registry = ResourceManager::instance();
        const ResourceConfigItem* row = registry.GetResourceItem(resourceId);
        // An unknown id, like a failed load below, ends the lookup without a line from this scene;
        // Start goes on with its other steps.
        if (!row) return;
        const std::shared_ptr<Engine::Asset> asset = registry.Instantiate<Engine::Asset>(resourceId);
        if (!asset) return;
        GameLogger::Log(fmt::format("DevTestScene: resource {0} is {1} (\"{2}\", {3}), {4} bytes", resourceId,
                                    row->editorPath, row->name, row->desc, asset->bytes().size()));
    }
}

void DevTestScene::Fields(Engine::FieldTable<DevTestScene>& f) {
    f.Add("language", &DevTestScene::language)
        .Add("textId", &DevTestScene::textId)
        .Add("resourceId", &DevTestScene::resourceId)
        .Add("trafficReport", &DevTestScene::trafficReport)
        .Add("music", &DevTestScene::music)
        .Add("answerSound", &DevTestScene::answerSound)
        .Add("answerEffect", &DevTestScene::answerEffect)
        .Add("button", &DevTestScene::button)
        .Add("slider", &DevTestScene::slider)
        .Add("toggle", &DevTestScene::toggle)
        .Add("image", &DevTestScene::image)
        .Add("sprite", &DevTestScene::sprite);
}

void DevTestScene::ShowSprite() {
    Engine::Image* target = image.get();
    // Both the image and the sprite name are needed; with either one unset the step is skipped.
    if (!target || sprite.empty()) return;
    // A missing row or atlas is logged by the sprite manager itself; the line here says what came of it.
    SpriteManager::instance().SetSprite(target, sprite);
    // The outcome is read back from the image: a sprite 64 wide and 32 high logs "64x32 from its
    // atlas", no sprite logs "not found".
    const std::shared_ptr<Engine::Sprite>& shown = target->sprite();
    GameLogger::Log(
        fmt::format("DevTestScene: sprite \"{0}\" on \"{1}\": {2}", sprite, target->gameObject()->name(),
                    shown ? fmt::format("{0}x{1} from its atlas", shown->rect().width, shown->rect().height)
                          : std::string("not found")));
}

void DevTestScene::WatchControls() {
    if (Engine::Button* b = button.get()) {
        // The handlers capture a copy of the name and nothing of the scene, so they stay usable
        // after the scene is gone; a control renamed later is still logged under its old name.
        const std::string name = b->gameObject()->name();
        b->onClick().Add([name] { GameLogger::Log("DevTestScene: button \"" + name + "\" clicked"); });
    }
    if (Engine::Slider* s = slider.get()) {
        const std::string name = s->gameObject()->name();
        s->onValueChanged().Add([name](float v) {
            GameLogger::Log(fmt::format("DevTestScene: slider \"{0}\" at {1:.2f}", name, v));
        });
    }
    if (Engine::Toggle* t = toggle.get()) {
        const std::string name = t->gameObject()->name();
        t->onValueChanged().Add([name](bool on) {
            GameLogger::Log(fmt::format("DevTestScene: toggle \"{0}\" {1}", name, on ? "on" : "off"));
        });
    }
}

void DevTestScene::Start() {
    ShowGameData();
    WatchControls();
    ShowSprite();
    if (!music.empty()) {
        GameLogger::Log(fmt::format("DevTestScene: music \"{0}\" fading in", music));
        AudioMgr::instance().PlayMusic(music, true, true, false);
    }
    // Counting is switched on before the connection opens, so the report covers the traffic from
    // the first bytes.
    if (trafficReport) NetDataAnalysis::SetOpenNetAnalysis(true);
    const Engine::Settings& settings = Engine::Settings::instance();
    // An address from the scripts wins over the settings, and the local machine is the last
    // resort.
    m_address = Hollin::AppConst::SocketAddress.empty() ? settings.GetString("SocketAddress", "127.0.0.1")
                                                        : Hollin::AppConst::SocketAddress;
    // Here 0 means that the scripts set no port: with 0 there and 9000 in the settings the port is
    // 9000, with neither it stays 0 and is refused below.
    m_port = Hollin::AppConst::SocketPort != 0 ? Hollin::AppConst::SocketPort
                                               : static_cast<int>(settings.GetInt("SocketPort", 0));
    // A port must lie in 1 to 65535. Otherwise the scene stays up without connecting, and
    // answered() remains false.
    if (m_port <= 0 || m_port > 65535) {
        GameLogger::LogError(fmt::format("DevTestScene: no server port (SocketPort is {0})", m_port));
        return;
    }
    ClientNet* net = ClientNet::instance();
    net->Init();
    // The listener is added before Connect, or the first states of the attempt could pass unseen.
    net->AddNetStateListener(m_listener);
    GameLogger::Log(fmt::format("DevTestScene: connecting to {0}:{1}", m_address, m_port));
    net->Connect(m_address, m_port, false);
}

void DevTestScene::Celebrate() {
    if (!answerSound.empty()) {
        GameLogger::Log(fmt::format("DevTestScene: sound \"{0}\"", answerSound));
        AudioMgr::instance().PlaySound(answerSound);
    }
    // Resource ids count from 1 here, so 0 skips the effect just as -1 does.
    if (answerEffect > 0) {
        Engine::GameObject* effect = ParticleManager::instance().PlayParticle(answerEffect, 2.0f, true);
        GameLogger::Log(fmt::format("DevTestScene: effect {0} {1}", answerEffect,
                                    effect ? "playing as \"" + effect->name() + "\"" : "not found"));
    }
}

void DevTestScene::Update() {
    // Set by the reply's callback and cleared before the report is written, so one answer gives
    // one report.
    if (!m_reportDue) return;
    m_reportDue = false;
    GameLogger::Log("DevTestScene: traffic " + NetDataAnalysis::GetInstance().GetDeBugInfo());
}

void DevTestScene::OnDestroy() {
    // From here on the connection's states no longer reach the scene, even though the object
    // itself may be deleted later.
    m_listener->scene = nullptr;
}

void DevTestScene::OnState(int state, const std::string& name) {
    // The state arrives as an int, which spares the header the network types; the cast undoes the
    // listener's.
    switch (static_cast<NetState>(state)) {
        case NetState::ConnectStart:
            return;
        case NetState::ConnectSuccess: {
            // A connection that is lost and made again reports success again; the greeting is not
            // repeated.
            if (m_sent) return;
            m_sent = true;
            GameLogger::Log(fmt::format("DevTestScene: connected, sending sayhello \"{0}\"", kGreeting));
            auto request = std::make_shared<SpObject>();
            request->Insert("what", kGreeting);
            // The reply may come after the scene is destroyed. The callback therefore holds a
            // reference that then gives null, not a plain this.
            Engine::Ref<DevTestScene> self(this);
            ClientNet::instance()->Send(
                "sayhello", request, ProtoCallback([self](const std::string&, const SpObjectPtr& value) {
                    DevTestScene* scene = self.get();
                    if (!scene || scene->m_answered) return;
                    scene->m_answered = true;
                    // A reply without these fields is logged with code -1 and an empty message.
                    const auto code = SpObject::AsInt(value.get(), "error_code", -1, false);
                    const auto msg = SpObject::AsString(value.get(), "msg", "", false).value_or("");
                    GameLogger::Log(fmt::format("DevTestScene: sayhello answered {0}: {1}", code, msg));
                    scene->m_reportDue = scene->trafficReport;
                    scene->Celebrate();
                    // The hooks are static and may be unset; calling an empty std::function would
                    // throw.
                    if (playSound) playSound();
                    if (playEffect) playEffect();
                }));
            return;
        }
        default:
            // States other than the two above are logged as warnings, and the scene starts no new
            // attempt itself.
            GameLogger::LogWarning("DevTestScene: connection " + name);
    }
}
