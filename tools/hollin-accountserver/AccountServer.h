#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "AccountRules.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace Hollin {

// The local development account service: sign-in by user name, profiles and the play check of the
// play-time limits, on HTTP. Every answer is a JSON object; a bad request gets 400 (401 for an
// unknown token, 404 for an unknown path) with {"error": "..."}.
//
//   GET /signin?user=NAME      {"token", "objectId", "openId", "name"}; a new token each time
//   GET /profile               Authorization: Bearer TOKEN -> {"openId", "objectId", "name"}
//   GET /play/check?localId=ID, or with the token instead: {"code", "remainingMinutes", "message"}
//   GET /play/leave?...        the same identities: play ends until the next check; {"ok": true}
//
// Codes: 500 may play, 501 outside the allowed hours, 502 today's minutes are used up. Play time is
// the time between consecutive checks of one identity (each stretch at most the rules'
// maxGapSeconds), counted per local day and kept in memory, and in the state file when one is given.
// Names are 1 to 64 bytes of UTF-8 without control characters; the account identifiers derive from
// the name, so they stay the same across restarts.
class AccountServer {
public:
    static constexpr int kMayPlay = 500;
    static constexpr int kOutsideHours = 501;
    static constexpr int kTimeUsedUp = 502;

    explicit AccountServer(AccountRules rules, std::string stateFile = {});
    ~AccountServer();
    AccountServer(const AccountServer&) = delete;
    AccountServer& operator=(const AccountServer&) = delete;

    // Binds (port 0: one the system picks) and serves on a thread of its own; answers the port.
    // Throws std::runtime_error when the address cannot be bound.
    int Start(const std::string& host = "127.0.0.1", int port = 0);
    // Serves on the calling thread until Stop; onBound hears the port first.
    int Listen(const std::string& host, int port, const std::function<void(int)>& onBound);
    void Stop();
    int port() const { return m_port; }
    std::string baseUrl() const;

    // The clock of the play time (tests move it); the wall clock by default.
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    void SetClock(Clock clock);
    // Played seconds of today for "user:NAME" or "local:ID".
    double PlayedSeconds(const std::string& identity) const;

private:
    struct Account {
        std::string name;
        std::string objectId;
        std::string openId;
    };
    struct Play {
        std::string day;
        double seconds = 0;
        std::optional<std::chrono::system_clock::time_point> lastSeen;
    };

    void Route();
    void SignIn(const httplib::Request& req, httplib::Response& res);
    void Profile(const httplib::Request& req, httplib::Response& res);
    void PlayCall(const httplib::Request& req, httplib::Response& res, bool leave);
    // The account of the request's bearer token, or null (with the answer set) when it has none.
    const Account* Authorised(const httplib::Request& req, httplib::Response& res);
    void LoadState();
    void SaveState();

    AccountRules m_rules;
    std::string m_stateFile;
    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;

    mutable std::mutex m_mutex;
    Clock m_clock;
    std::map<std::string, Account> m_tokens;  // token -> account
    std::map<std::string, Play> m_play;       // identity -> today's play
};

}  // namespace Hollin
