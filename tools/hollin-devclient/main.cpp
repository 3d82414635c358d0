// hollin-devclient: sends "sayhello" requests through the client facade and prints each answer as
// "error_code: msg". Reconnects and resends after a lost connection; gives up when the answers have not
// all come within the time-out.

#include <fmt/format.h>

#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/Flags.h"
#include "engine/core/Application.h"
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/Time.h"
#include "net/ClientNet.h"
#include "sproto/SpObject.h"

namespace {

const char* kUsage =
    "usage: hollin-devclient --connect HOST:PORT --say TEXT [--count N] [--timeout SECONDS]\n"
    "  sends N (default 1) \"sayhello\" requests and prints each answer as \"error_code: msg\";\n"
    "  exits 0 once all are answered, 1 when they have not all come within SECONDS (default 30)\n";

// The initial values here are those of a run without the optional flags; the time-out is in
// seconds and covers the whole run.
struct Config {
    Engine::PlayerOptions player;
    std::string host;
    int port = 0;
    std::string say;
    int count = 1;
    double timeout = 30;
};

// Turns the arguments into a Config or throws UsageError, which main reports with exit status 2.
// --package and --data are handed on to the engine's player.
Config Parse(const std::vector<std::string>& args) {
    const Hollin::Tools::Flags flags(
        args, {{"--package"}, {"--data"}, {"--connect"}, {"--say"}, {"--count"}, {"--timeout"}});
    if (!flags.Has("--connect") || !flags.Has("--say"))
        throw Hollin::Tools::UsageError(std::string("--connect and --say are needed\n") + kUsage);
    Config c;
    c.player.packagePath = flags.GetOr("--package", "");
    c.player.dataPath = flags.GetOr("--data", "");
    const std::string& connect = flags.Get("--connect");
    // Splits at the last colon, so the host may contain colons itself: "::1:7000" gives host "::1"
    // and port 7000. A colon in first place would mean an empty host and is refused.
    const auto colon = connect.rfind(':');
    if (colon == std::string::npos || colon == 0)
        throw Hollin::Tools::UsageError("--connect needs HOST:PORT");
    c.host = connect.substr(0, colon);
    c.port = static_cast<int>(Hollin::Tools::ParseInt("the port", connect.substr(colon + 1), 1, 65535));
    c.say = flags.Get("--say");
    // The arguments after the name are the lowest value, the highest value and the default, so a
    // count of 0 is refused.
    c.count = static_cast<int>(flags.IntOr("--count", 1, 1000000, c.count));
    c.timeout = static_cast<double>(flags.IntOr("--timeout", 1, 86400, 30));
    return c;
}

// Drives the facade in the usual order: connect, send on success, reconnect and resend after a loss.
class DevClient : public Engine::Behaviour, public INetStateListener {
public:
    // Must run before Begin, which connects to the host and port kept here.
    void Setup(Config config) { m_config = std::move(config); }

    // The listener and the answer callback are both in place before Connect, because a successful
    // connection leads straight to sending with m_callback.
    void Begin(const std::shared_ptr<INetStateListener>& self) {
        ClientNet* net = ClientNet::instance();
        net->Init();
        net->AddNetStateListener(self);
        // One callback serves every request, so answers are counted and not matched to their
        // requests. It holds a plain this, so the component has to outlive the requests in flight.
        m_callback = ProtoCallback([this](const std::string&, const SpObjectPtr& value) { OnAnswer(value); });
        net->Connect(m_config.host, m_config.port, false);
    }

    void OnNetStateChanged(NetState state, const std::optional<std::string>& param) override {
        m_lastState = state;
        std::fprintf(stderr, "hollin-devclient: %s%s\n", NetStateName(state),
                     param ? (": " + *param).c_str() : "");
        ClientNet* net = ClientNet::instance();
        switch (state) {
            case NetState::ConnectSuccess:
                // The first success sends the whole batch; later ones ask the facade to resend.
                // Without m_sent each reconnection would issue the batch again, and more answers
                // than m_count-style totals expect would come in.
                if (!m_sent) {
                    m_sent = true;
                    for (int i = 0; i < m_config.count; ++i) {
                        auto request = std::make_shared<SpObject>();
                        request->Insert("what", m_config.say);
                        net->Send("sayhello", request, m_callback);
                    }
                } else {
                    net->Resend(false);
                }
                break;
            // Any of these states sets the same countdown, so several in a row, such as Error and
            // then Disconnect, restart the pause and still lead to a single reconnection.
            case NetState::Disconnect:
            case NetState::Error:
            case NetState::ConnectFail:
            case NetState::ResendFail:
                // A short pause, so a server that is down is not hammered every frame.
                m_reconnectIn = 1.0;
                break;
            default:
                break;
        }
    }

    void Update() override {
        // Unscaled time keeps the pause and the deadline in real seconds whatever the game's time
        // scale is.
        const double dt = Engine::Time::unscaledDeltaTime();
        m_elapsed += dt;
        // A value above zero means a reconnection is pending. At 60 frames a second the pause of
        // 1.0 runs down in about 60 updates, then Connect is called once, because the value stays
        // at or below zero until the next loss.
        if (m_reconnectIn > 0) {
            m_reconnectIn -= dt;
            if (m_reconnectIn <= 0) ClientNet::instance()->Connect(m_config.host, m_config.port, true);
        }
        // One deadline for the whole run: a server that accepts and then drops every connection must
        // not keep the client going for ever.
        if (m_elapsed >= m_config.timeout) {
            std::fprintf(stderr, "hollin-devclient: gave up after %.0f s; %d of %d answered; last state %s\n",
                         m_config.timeout, m_answered, m_config.count, NetStateName(m_lastState));
            Engine::Application::Quit(1);
        }
    }

private:
    // Counts an answer whatever its code, so a run in which the server reports errors still exits
    // with 0 once the count is reached.
    void OnAnswer(const SpObjectPtr& value) {
        // A null answer or one without the field gives -1, so a null answer prints as "-1: " with
        // an empty text.
        const int32_t code = value ? SpObject::AsInt(value.get(), "error_code", -1, false) : -1;
        const std::string msg =
            value ? SpObject::AsString(value.get(), "msg", std::string(), false).value_or("") : "";
        // std::endl flushes each line, so a process reading the output sees an answer as soon as
        // it arrives.
        std::cout << fmt::format("{0}: {1}", code, msg) << std::endl;
        if (++m_answered >= m_config.count) Engine::Application::Quit(0);
    }

    Config m_config;
    ProtoCallback m_callback;
    NetState m_lastState = NetState::Disconnect;
    bool m_sent = false;
    int m_answered = 0;
    double m_elapsed = 0;
    // Seconds left until the next connection attempt; zero or less when none is pending.
    double m_reconnectIn = 0;
};

}  // namespace

int main(int argc, char** argv) {
    // The lambda's result is the status handed to RunGuarded: 0 for help, 2 for wrong usage,
    // otherwise what the player's run returns.
    return Engine::RunGuarded("hollin-devclient", [&] {
        std::vector<std::string> args(argv + 1, argv + argc);
        if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
            std::cout << kUsage;
            return 0;
        }
        Config config;
        try {
            config = Parse(args);
        } catch (const Hollin::Tools::UsageError& e) {
            std::fprintf(stderr, "hollin-devclient: %s\n", e.what());
            return 2;
        }
        // The player takes its options from the parsed arguments, so parsing has to succeed before
        // any engine object is made.
        Engine::Player player(config.player);
        Engine::Application::SetTargetFrameRate(60);
        auto* go = Engine::GameObject::Create("DevClient");
        DevClient* client = go->AddComponent<DevClient>();
        client->Setup(config);
        // The listener must outlive the connection's use of it; the object owns the component.
        std::shared_ptr<INetStateListener> listener(std::shared_ptr<void>(),
                                                    static_cast<INetStateListener*>(client));
        // The connection is requested before the loop starts; the countdown and the deadline then
        // advance in Update while Run is going.
        client->Begin(listener);
        return player.Run();
    });
}
