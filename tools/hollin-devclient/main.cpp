// hollin-devclient: sends "sayhello" requests through the client facade and prints each answer as
// "error_code: msg". Reconnects and resends after a lost connection; gives up when the answers have not
// all come within the time-out. Numbered requests make every answer traceable to its request, so a
// run over a poor network can show that each request was answered once, and how long it took.

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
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
    "                        [--interval MS] [--numbered] [--linger MS]\n"
    "  sends N (default 1) \"sayhello\" requests and prints each answer as \"error_code: msg\";\n"
    "  exits 0 once all are answered, 1 when they have not all come within SECONDS (default 30)\n"
    "  --interval MS  one request every MS milliseconds instead of all at once\n"
    "  --numbered     request i says \"TEXT-i\"; each answer is matched to its request and its round\n"
    "                 trip printed, a second answer to one is reported (exit 1), a summary ends the run\n"
    "  --linger MS    wait MS milliseconds after the last answer, for any late duplicate\n";

struct Config {
    Engine::PlayerOptions player;
    std::string host;
    int port = 0;
    std::string say;
    int count = 1;
    double timeout = 30;
    double interval = 0;  // seconds between two requests; 0: all at the first connect
    bool numbered = false;
    double linger = 0;
};

Config Parse(const std::vector<std::string>& args) {
    const Hollin::Tools::Flags flags(args, {{"--package"},
                                            {"--data"},
                                            {"--connect"},
                                            {"--say"},
                                            {"--count"},
                                            {"--timeout"},
                                            {"--interval"},
                                            {"--numbered", 0},
                                            {"--linger"}});
    if (!flags.Has("--connect") || !flags.Has("--say"))
        throw Hollin::Tools::UsageError(std::string("--connect and --say are needed\n") + kUsage);
    Config c;
    c.player.packagePath = flags.GetOr("--package", "");
    c.player.dataPath = flags.GetOr("--data", "");
    const std::string& connect = flags.Get("--connect");
    const auto colon = connect.rfind(':');
    if (colon == std::string::npos || colon == 0)
        throw Hollin::Tools::UsageError("--connect needs HOST:PORT");
    c.host = connect.substr(0, colon);
    c.port = static_cast<int>(Hollin::Tools::ParseInt("the port", connect.substr(colon + 1), 1, 65535));
    c.say = flags.Get("--say");
    c.count = static_cast<int>(flags.IntOr("--count", 1, 1000000, c.count));
    c.timeout = static_cast<double>(flags.IntOr("--timeout", 1, 86400, 30));
    c.interval = static_cast<double>(flags.IntOr("--interval", 0, 3600000, 0)) / 1000.0;
    c.numbered = flags.Has("--numbered");
    c.linger = static_cast<double>(flags.IntOr("--linger", 0, 3600000, 0)) / 1000.0;
    return c;
}

// Drives the facade in the usual order: connect, send on success, reconnect and resend after a loss.
class DevClient : public Engine::Behaviour, public INetStateListener {
public:
    using Clock = std::chrono::steady_clock;

    void Setup(Config config) {
        m_config = std::move(config);
        m_answers.assign(static_cast<std::size_t>(m_config.count), 0);
        m_sentAt.assign(static_cast<std::size_t>(m_config.count), Clock::time_point{});
    }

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
                ++m_connections;
                if (!m_started) {
                    m_started = true;
                    if (m_config.interval <= 0) {
                        while (m_next < m_config.count)
                            SendNext();
                    } else {
                        SendNext();
                        m_nextIn = m_config.interval;
                    }
                } else {
                    // Requests made while the connection was down were cached; this sends them. New ones
                    // wait for the resend to end: the connection would only cache them, and an unanswered
                    // entry keeps the resend from ever succeeding.
                    m_resending = true;
                    net->Resend(false);
                }
                break;
            case NetState::ResendSuccess:
                m_resending = false;
                break;
            case NetState::Disconnect:
            case NetState::Error:
            case NetState::ConnectFail:
            case NetState::ResendFail:
                m_resending = false;
                // A short pause, so a server that is down is not hammered every frame.
                m_reconnectIn = 1.0;
                break;
            default:
                break;
        }
    }

    void Update() override {
        const double dt = Engine::Time::unscaledDeltaTime();
        m_elapsed += dt;
        if (m_reconnectIn > 0) {
            m_reconnectIn -= dt;
            if (m_reconnectIn <= 0) ClientNet::instance()->Connect(m_config.host, m_config.port, true);
        }
        if (m_started && m_next < m_config.count && m_config.interval > 0) {
            m_nextIn -= dt;
            // Requests fall due on their own clock, even while the connection is down.
            while (m_nextIn <= 0 && m_due < m_config.count - m_next) {
                ++m_due;
                m_nextIn += m_config.interval;
            }
            while (m_due > 0 && !m_resending) {
                --m_due;
                SendNext();
            }
        }
        if (m_lingerLeft >= 0) {
            m_lingerLeft -= dt;
            if (m_lingerLeft < 0) Finish();
            return;
        }
        // One deadline for the whole run: a server that accepts and then drops every connection must
        // not keep the client going for ever.
        if (m_elapsed >= m_config.timeout) {
            std::fprintf(stderr, "hollin-devclient: gave up after %.0f s; %d of %d answered; last state %s\n",
                         m_config.timeout, m_answered, m_config.count, NetStateName(m_lastState));
            if (m_config.numbered) Summary();
            Engine::Application::Quit(1);
        }
    }

private:
    std::string TextOf(int index) const {
        return m_config.numbered ? fmt::format("{0}-{1}", m_config.say, index + 1) : m_config.say;
    }

    void SendNext() {
        auto request = std::make_shared<SpObject>();
        request->Insert("what", TextOf(m_next));
        m_sentAt[static_cast<std::size_t>(m_next)] = Clock::now();
        m_byText[TextOf(m_next)] = m_next;
        ++m_next;
        ClientNet::instance()->Send("sayhello", request, m_callback);
    }

    void OnAnswer(const SpObjectPtr& value) {
        const int32_t code = value ? SpObject::AsInt(value.get(), "error_code", -1, false) : -1;
        const std::string msg =
            value ? SpObject::AsString(value.get(), "msg", std::string(), false).value_or("") : "";
        std::cout << fmt::format("{0}: {1}", code, msg) << std::endl;
        if (!m_config.numbered) {
            if (++m_answered >= m_config.count) Engine::Application::Quit(0);
            return;
        }
        const auto it = m_byText.find(msg);
        if (it == m_byText.end()) {
            std::fprintf(stderr, "hollin-devclient: an answer to no request of this run: %s\n", msg.c_str());
            ++m_strays;
            return;
        }
        const auto index = static_cast<std::size_t>(it->second);
        if (++m_answers[index] > 1) {
            std::fprintf(stderr, "hollin-devclient: duplicate answer: %s\n", msg.c_str());
            ++m_duplicates;
            return;
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - m_sentAt[index]).count();
        std::fprintf(stderr, "hollin-devclient: round trip %s %.0f ms\n", msg.c_str(), ms);
        m_roundTrips.push_back(ms);
        if (++m_answered >= m_config.count && m_lingerLeft < 0) {
            m_lingerLeft = m_config.linger;
            if (m_lingerLeft <= 0) Finish();
        }
    }

    void Finish() {
        Summary();
        Engine::Application::Quit(m_duplicates == 0 && m_strays == 0 ? 0 : 1);
    }

    // One line a test or a person can read the run from; the round trip of a request is from its
    // first send to its answer, waits for a reconnect included.
    void Summary() {
        std::vector<double> rt = m_roundTrips;
        std::sort(rt.begin(), rt.end());
        const auto at = [&](double q) {
            return rt.empty() ? 0.0 : rt[static_cast<std::size_t>(q * (rt.size() - 1))];
        };
        std::fprintf(stderr,
                     "hollin-devclient: summary: %d of %d answered, %d duplicate, %d stray, %d connections, "
                     "round trip ms min %.0f median %.0f max %.0f\n",
                     m_answered, m_config.count, m_duplicates, m_strays, m_connections, at(0), at(0.5),
                     at(1));
    }

    Config m_config;
    ProtoCallback m_callback;
    NetState m_lastState = NetState::Disconnect;
    bool m_started = false;
    bool m_resending = false;
    int m_next = 0;  // index of the next request to send
    int m_due = 0;   // requests due but held back
    double m_nextIn = 0;
    int m_answered = 0;
    int m_duplicates = 0;
    int m_strays = 0;
    int m_connections = 0;
    double m_elapsed = 0;
    double m_reconnectIn = 0;
    double m_lingerLeft = -1;  // counting down once every answer has come
    std::vector<int> m_answers;
    std::vector<Clock::time_point> m_sentAt;
    std::unordered_map<std::string, int> m_byText;
    std::vector<double> m_roundTrips;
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
