/*
 * Serves sign-in, profile and play-time requests over HTTP. Signing in stores an account under a
 * fresh token; the other calls find it again through Authorised, or, for play checks, may name a
 * local identifier instead. Each play check adds the time since the previous one to the identity's
 * total for the local day and compares that total with the rules. Request handlers can run at the
 * same time, so m_mutex guards the tokens, the play records and the clock. Both maps are written
 * to the state file after a change and read back on construction. Start serves on a thread of its
 * own, Listen on the caller's.
 */
#include "AccountServer.h"

#include <httplib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

#include "engine/crypto/Md5.h"
#include "engine/crypto/SecureRandom.h"
#include "engine/fs/Files.h"

namespace Hollin {

namespace {

using Json = nlohmann::json;
constexpr std::size_t kMaxName = 64;
constexpr std::size_t kMaxStateBytes = 16 << 20;

std::string Dump(const Json& j) {
    // Names arrive from clients; a byte that is not UTF-8 must not stop the answer.
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void Answer(httplib::Response& res, int status, const Json& body) {
    res.status = status;
    res.set_content(Dump(body) + "\n", "application/json");
}

void Error(httplib::Response& res, int status, const std::string& message) {
    Answer(res, status, Json{{"error", message}});
}

// Decodes each sequence instead of only checking byte patterns, so overlong forms, surrogates and
// values above 0x10FFFF are refused too. For C3 A9 the lead byte gives 3, and the next makes it 3
// * 64 + 41 = 233, which is valid.
bool ValidUtf8(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        std::size_t extra = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text; without this test the loop below would read
        // past it.
        if (i + extra >= s.size() && extra > 0) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // The smallest code point that needs each number of extra bytes. C0 80 decodes to 0, below
        // 0x80, and is refused as overlong.
        const std::uint32_t least[] = {0, 0x80, 0x800, 0x10000};
        if (cp < least[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

// Why a name or identifier cannot be used, or empty when it can.
std::string Unusable(const std::string& what, const std::string& text) {
    // The limit counts bytes, so a name in a non-Latin script may hold far fewer than 64
    // characters.
    if (text.empty() || text.size() > kMaxName) return what + " must be 1 to 64 bytes";
    if (!ValidUtf8(text)) return what + " is not UTF-8";
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) return what + " holds a control character";
    }
    return {};
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (auto b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

struct LocalTime {
    std::string day;  // yyyy-mm-dd
    int minuteOfDay = 0;
};

// Day and minute come from one broken-down time, so they agree even around midnight. 21:05 gives
// minute 1265. localtime_r fills the caller's struct, where localtime would share a static one
// between threads.
LocalTime LocalOf(std::chrono::system_clock::time_point t) {
    const std::time_t secs = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    localtime_r(&secs, &tm);
    char day[16];
    std::strftime(day, sizeof day, "%Y-%m-%d", &tm);
    return {day, tm.tm_hour * 60 + tm.tm_min};
}

}  // namespace

// The state is loaded before any request can arrive, so LoadState needs no lock. A state file with
// unusable content makes the constructor throw. An empty stateFile keeps everything in memory.
AccountServer::AccountServer(AccountRules rules, std::string stateFile)
    : m_rules(std::move(rules)),
      m_stateFile(std::move(stateFile)),
      m_server(std::make_unique<httplib::Server>()),
      m_clock([] { return std::chrono::system_clock::now(); }) {
    if (!m_stateFile.empty()) LoadState();
    m_server->set_keep_alive_timeout(2);
    m_server->set_payload_max_length(64 * 1024);
    Route();
}

// Destroying a std::thread that is still joinable would end the program, so the server is stopped
// and its thread joined first.
AccountServer::~AccountServer() {
    Stop();
}

void AccountServer::Route() {
    m_server->Get("/signin",
                  [this](const httplib::Request& req, httplib::Response& res) { SignIn(req, res); });
    m_server->Get("/profile",
                  [this](const httplib::Request& req, httplib::Response& res) { Profile(req, res); });
    m_server->Get("/play/check",
                  [this](const httplib::Request& req, httplib::Response& res) { PlayCall(req, res, false); });
    m_server->Get("/play/leave",
                  [this](const httplib::Request& req, httplib::Response& res) { PlayCall(req, res, true); });
    // The library also calls this for error statuses set by the handlers above. Their answers
    // already have a body and are kept; only bare ones, such as for an unknown path, are filled
    // in.
    m_server->set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (res.body.empty()) {
            Error(res, res.status, res.status == 404 ? "no such endpoint" : "bad request");
        }
    });
    m_server->set_exception_handler(
        [](const httplib::Request&, httplib::Response& res, std::exception_ptr e) {
            std::string what = "internal error";
            try {
                std::rethrow_exception(e);
            } catch (const std::exception& ex) {
                what += std::string(": ") + ex.what();
            } catch (...) {
            }
            Error(res, 500, what);
        });
}

// Binds on the calling thread, so a port that is taken throws here and m_port is set before the
// accept loop begins. Port 0 lets the system choose; the port in use is returned.
int AccountServer::Start(const std::string& host, int port) {
    m_port = port == 0 ? m_server->bind_to_any_port(host) : (m_server->bind_to_port(host, port) ? port : -1);
    if (m_port <= 0) throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port));
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // A stop before the accept loop runs would be missed, and the loop would then never end.
    while (!m_server->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return m_port;
}

// Blocks until the server stops. onBound runs once the port is known but before requests are
// accepted, so it must return for serving to begin. The result is 0 when the loop ended normally
// and 1 otherwise.
int AccountServer::Listen(const std::string& host, int port, const std::function<void(int)>& onBound) {
    m_port = port == 0 ? m_server->bind_to_any_port(host) : (m_server->bind_to_port(host, port) ? port : -1);
    if (m_port <= 0) throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(port));
    if (onBound) onBound(m_port);
    return m_server->listen_after_bind() ? 0 : 1;
}

// The order matters: stop makes listen_after_bind return, and only then can join finish. Calling
// it again is harmless, because the thread is no longer joinable.
void AccountServer::Stop() {
    if (m_server) m_server->stop();
    if (m_thread.joinable()) m_thread.join();
}

std::string AccountServer::baseUrl() const {
    return "http://127.0.0.1:" + std::to_string(m_port) + "/";
}

void AccountServer::SetClock(Clock clock) {
    std::lock_guard lock(m_mutex);
    m_clock = std::move(clock);
}

double AccountServer::PlayedSeconds(const std::string& identity) const {
    std::lock_guard lock(m_mutex);
    auto it = m_play.find(identity);
    // A record from an earlier day counts as nothing. It is left as it is here; PlayCall replaces
    // it on the next check.
    if (it == m_play.end() || it->second.day != LocalOf(m_clock()).day) return 0;
    return it->second.seconds;
}

void AccountServer::SignIn(const httplib::Request& req, httplib::Response& res) {
    if (!req.has_param("user")) return Error(res, 400, "missing the parameter user");
    const std::string name = req.get_param_value("user");
    if (auto why = Unusable("the user name", name); !why.empty()) return Error(res, 400, why);
    // Both identifiers are derived from the name alone, so signing in again gives the same ones,
    // even without saved state. Only the token differs each time, and earlier tokens stay valid.
    Account account{name, Engine::Md5::Hex("object/" + name).substr(0, 24), Engine::Md5::Hex("open/" + name)};
    const std::string token = Hex(Engine::SecureRandom::Bytes(16));
    {
        // The lock covers SaveState too, because it walks both maps.
        std::lock_guard lock(m_mutex);
        m_tokens[token] = account;
        SaveState();
    }
    Answer(
        res, 200,
        Json{{"token", token}, {"objectId", account.objectId}, {"openId", account.openId}, {"name", name}});
}

// The caller must hold m_mutex and keep it while using the result, which points into m_tokens. On
// null the 401 answer has already been written, so the caller just returns.
const AccountServer::Account* AccountServer::Authorised(const httplib::Request& req, httplib::Response& res) {
    const std::string header = req.get_header_value("Authorization");
    constexpr std::string_view kBearer = "Bearer ";
    if (header.compare(0, kBearer.size(), kBearer) != 0) {
        Error(res, 401, "no bearer token");
        return nullptr;
    }
    auto it = m_tokens.find(header.substr(kBearer.size()));
    if (it == m_tokens.end()) {
        Error(res, 401, "unknown token");
        return nullptr;
    }
    return &it->second;
}

void AccountServer::Profile(const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(m_mutex);
    const Account* account = Authorised(req, res);
    if (!account) return;
    Answer(res, 200,
           Json{{"openId", account->openId}, {"objectId", account->objectId}, {"name", account->name}});
}

// Handles both check and leave: find the identity, charge the time since its last check, then
// either close the stretch of play or give a verdict. The lock is held throughout, so two calls
// for one player cannot charge the same gap twice.
void AccountServer::PlayCall(const httplib::Request& req, httplib::Response& res, bool leave) {
    std::lock_guard lock(m_mutex);
    std::string identity, rulesKey;
    if (req.has_header("Authorization")) {
        const Account* account = Authorised(req, res);
        if (!account) return;
        // The prefix keeps an account and a local identifier with the same text on separate
        // totals. The rules are looked up without it, as the rule file lists both kinds in one
        // table.
        identity = "user:" + account->name;
        rulesKey = account->name;
    } else if (req.has_param("localId")) {
        const std::string id = req.get_param_value("localId");
        if (auto why = Unusable("localId", id); !why.empty()) return Error(res, 400, why);
        identity = "local:" + id;
        rulesKey = id;
    } else {
        return Error(res, 400, "expected localId=ID or a bearer token");
    }

    const auto now = m_clock();
    const LocalTime local = LocalOf(now);
    Play& play = m_play[identity];
    // A record just created has an empty day and is set up here as well. Clearing lastSeen means a
    // gap across midnight is charged to neither day: checks at 23:59:50 and 00:00:20 add nothing.
    if (play.day != local.day) play = Play{local.day, 0, std::nullopt};
    // If the clock was set back, the gap would be negative and give time back, so it is skipped.
    if (play.lastSeen && now > *play.lastSeen) {
        const double gap = std::chrono::duration<double>(now - *play.lastSeen).count();
        // With a maximum of 60 seconds, a gap of 30 adds 30 and a gap of 600 adds 60.
        play.seconds += std::min(gap, m_rules.maxGapSeconds());
    }
    if (leave) {
        // With no last check, the time until the player returns is not charged.
        play.lastSeen.reset();
        SaveState();
        return Answer(res, 200, Json{{"ok", true}});
    }
    play.lastSeen = now;
    SaveState();

    const AccountRules::Limits& limits = m_rules.For(rulesKey);
    // The time just charged is already included. A limit of 0.5 minutes with 20 seconds played
    // leaves 0.1666..., sent below as 0.16 because it is rounded down.
    const double remaining = std::max(0.0, limits.minutesPerDay - play.seconds / 60);
    int code = kMayPlay;
    std::string message = "may play";
    // The hours are tested first, so outside them that is the reason given even when the day's
    // time is used up as well.
    if (!limits.AllowedAt(local.minuteOfDay)) {
        code = kOutsideHours;
        message = "outside the allowed hours";
    } else if (remaining <= 0) {
        code = kTimeUsedUp;
        message = "today's play time is used up";
    }
    // A refusal is also sent with status 200; clients must read code to learn the verdict.
    Answer(
        res, 200,
        Json{{"code", code}, {"remainingMinutes", std::floor(remaining * 100) / 100}, {"message", message}});
}

void AccountServer::LoadState() {
    std::string text;
    try {
        text = Engine::Files::ReadFile(m_stateFile, kMaxStateBytes + 1);
    } catch (const std::exception&) {
        return;  // no state yet
    }
    // With exceptions turned off, bad JSON comes back as a discarded value and meets the same
    // check as a wrong size or type.
    const Json j = Json::parse(text, nullptr, false);
    if (text.size() > kMaxStateBytes || j.is_discarded() || !j.is_object())
        throw std::runtime_error(m_stateFile + ": not a state file of this service");
    try {
        // A missing section counts as empty, while a missing or mistyped field inside an entry
        // throws and is reported below.
        const Json tokens = j.value("tokens", Json::object());
        const Json play = j.value("play", Json::object());
        if (!tokens.is_object() || !play.is_object())
            throw std::runtime_error(m_stateFile + ": not a state file of this service");
        for (const auto& [token, a] : tokens.items()) {
            const std::string name = a.at("name").get<std::string>();
            // Saved names must meet the same rules as at sign-in. An entry that does not is
            // dropped, and its token is then unknown.
            if (!Unusable("the user name", name).empty()) continue;
            m_tokens[token] =
                Account{name, a.at("objectId").get<std::string>(), a.at("openId").get<std::string>()};
        }
        // The time of the last check is not saved, so the first check after a restart charges
        // nothing for the time the service was down.
        for (const auto& [identity, p] : play.items())
            m_play[identity] =
                Play{p.at("day").get<std::string>(), p.at("seconds").get<double>(), std::nullopt};
    } catch (const Json::exception& e) {
        throw std::runtime_error(m_stateFile + ": not a state file of this service: " + e.what());
    }
}

// Callers hold m_mutex, since both maps are read here. The whole state is rewritten each time, so
// the cost of a check grows with the number of tokens and play records.
void AccountServer::SaveState() {
    if (m_stateFile.empty()) return;
    Json tokens = Json::object();
    for (const auto& [token, a] : m_tokens)
        tokens[token] = Json{{"name", a.name}, {"objectId", a.objectId}, {"openId", a.openId}};
    Json play = Json::object();
    for (const auto& [identity, p] : m_play)
        play[identity] = Json{{"day", p.day}, {"seconds", p.seconds}};
    try {
        Engine::Files::WriteFileAtomic(m_stateFile, Dump(Json{{"tokens", tokens}, {"play", play}}));
    } catch (const std::exception& e) {
        // The service goes on from memory; the next change tries again.
        std::fprintf(stderr, "hollin-accountserver: cannot write %s: %s\n", m_stateFile.c_str(), e.what());
    }
}

}  // namespace Hollin
