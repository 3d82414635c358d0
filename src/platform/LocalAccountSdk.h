#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/MainThreadQueue.h"
#include "engine/core/Object.h"
#include "platform/AccountSdk.h"
#include "platform/AccountSdkPump.h"

namespace Engine {
class HttpClient;
class HttpStream;
}  // namespace Engine

class LocalAccountDialog;

// The account SDK of development builds: it signs players in at the local account service
// (hollin-accountserver) and asks it whether they may play.
//
// - Sign-in: LoginWithUI shows LocalAccountDialog and signs in with the name typed there, or at once
//   with Options::presetUser (the setting AccountUser) for runs with no one to type. The service's
//   token is kept in the stored preference kTokenKey and is the stored sign-in of later starts; it
//   travels in a header, never in an address, and is never logged. A token the service no longer
//   knows is forgotten.
// - Limits: after StartLimits and EnterGame it asks the service at once and then every
//   Options::checkIntervalSeconds of unscaled time whether the player may play, and calls the
//   message handler with the service's code when it differs from the last one it passed on (500:
//   may play; see hollin-accountserver for the others). Without the time limit every EnterGame is
//   answered with 500 and the service is not asked. A failed check reaches the error handler.
//
// Its own failures (AccountSdkError codes): kCancelled (Cancel in the dialog), kRefused (the service
// refused the request: an unknown token or a bad name), kNotSignedIn (no stored sign-in), kNoDialog
// (the dialog cannot be shown). A service that cannot be reached fails with Engine::HttpError, one
// whose answer cannot be read with std::runtime_error.
//
// Requests run one at a time on a thread of the SDK's own; their answers come back through the
// main-thread queue, which the player drains every frame. The SDK's scene object "LocalAccountSdk"
// counts the time between the limit checks.
class LocalAccountSdk : public AccountSdk {
public:
    static constexpr const char* kTokenKey = "AccountAccessToken";
    static constexpr int kCancelled = 1;
    static constexpr int kRefused = 2;
    static constexpr int kNotSignedIn = 4;
    static constexpr int kNoDialog = 5;
    static constexpr int kMayPlay = 500;

    struct Options {
        std::string serverUrl;   // the service's base address ("http://127.0.0.1:8790/")
        std::string presetUser;  // signs in as this user without the dialog when not empty
        float checkIntervalSeconds = 5;
        long timeoutMs = 3000;                       // connection and answer, per request
        std::shared_ptr<Engine::HttpClient> client;  // null: the network
    };

    explicit LocalAccountSdk(Options options);
    ~LocalAccountSdk() override;
    LocalAccountSdk(const LocalAccountSdk&) = delete;
    LocalAccountSdk& operator=(const LocalAccountSdk&) = delete;

    void Init(const std::string& clientId, const std::string& clientToken, const std::string& serverUrl,
              AccountRegion region) override;
    void InitLimits(const std::string& clientId, bool useTimeLimit, bool usePaymentLimit,
                    bool showSwitchAccount, MessageHandler onMessage, ErrorHandler onError) override;
    void StartLimits(bool usePlatformLogin, const std::string& userIdentifier) override;
    void EnterGame() override;
    void LeaveGame() override;
    AccountTask<AccountAccessToken> GetAccessToken() override;
    AccountTask<AccountProfile> GetProfile() override;
    AccountTask<AccountUser> LoginWithUI() override;

    // The dialog while a sign-in waits for it (tests type into it).
    LocalAccountDialog* dialog() const { return m_dialog.get(); }
    bool playing() const { return m_playing; }

private:
    struct Job {
        std::function<void()> run;
        bool finishOnClose = false;  // still sent when the SDK goes (the end of play)
    };
    struct Identity {
        bool platform = false;
        std::string id;
    };

    void Tick();
    void EnsurePump();
    void Submit(Job job);
    void WorkLoop();
    // GET of a path below the service's address, with the token (when given) as a header; the body of
    // a successful answer. Runs on the worker.
    std::string Fetch(const std::string& pathAndQuery, const std::string& token);
    void SignIn(const std::string& user);
    void FinishSignIn(const std::optional<AccountUser>& user, std::exception_ptr error);
    void Check();
    void SendLeave(const Identity& who);
    std::string PlayQuery(const std::string& action, const Identity& who) const;

    Options m_options;
    std::string m_base;
    std::shared_ptr<Engine::HttpClient> m_client;
    Engine::MainThreadQueue::Lane m_queue;
    Engine::Ref<AccountSdkPump> m_pump;

    // Main thread.
    MessageHandler m_onMessage;
    ErrorHandler m_onError;
    bool m_useTimeLimit = true;
    std::optional<Identity> m_identity;
    bool m_playing = false;
    double m_sinceCheck = 0;
    bool m_checking = false;
    std::optional<int> m_lastCode;
    // Counts changes of who is limited; an answer for an earlier one is dropped.
    std::uint64_t m_limitsEpoch = 0;
    std::vector<AccountTask<AccountUser>> m_signInWaiters;
    std::unique_ptr<LocalAccountDialog> m_dialog;
    bool m_signingIn = false;

    // The worker.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_closing = false;
    Engine::HttpStream* m_current = nullptr;  // the answer being read, so that closing can abort it
    bool m_currentFinishes = false;           // ... unless its job is one to finish
    std::thread m_worker;
};
