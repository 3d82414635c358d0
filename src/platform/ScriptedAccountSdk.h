#pragma once

#include <deque>
#include <exception>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/MainThreadQueue.h"
#include "platform/AccountSdk.h"

// An account SDK whose answers a test writes in advance: it records every call in order, answers
// each asynchronous call with the next scripted outcome of its kind, and hands the limit handlers'
// messages on when told to. Like a real SDK it answers later: a scripted outcome settles its task
// when the player next drains the main-thread queue (in the next frame, after its Update calls). A
// call with nothing scripted stays pending until the test settles the task it gave out
// (tokenTasks(), profileTasks(), loginTasks()).
//
// Calls read as "Init(id,token,url,ChineseMainland)", "InitLimits(id,true,false,false)",
// "StartLimits(false,123)", "EnterGame", "LeaveGame", "GetAccessToken", "GetProfile", "LoginWithUI".
class ScriptedAccountSdk : public AccountSdk {
public:
    ScriptedAccountSdk() = default;
    ~ScriptedAccountSdk() override = default;
    ScriptedAccountSdk(const ScriptedAccountSdk&) = delete;
    ScriptedAccountSdk& operator=(const ScriptedAccountSdk&) = delete;

    template <class T>
    using Outcome = std::variant<T, std::exception_ptr>;

    void ScriptAccessToken(Outcome<AccountAccessToken> outcome) { m_tokens.push_back(std::move(outcome)); }
    void ScriptProfile(Outcome<AccountProfile> outcome) { m_profiles.push_back(std::move(outcome)); }
    void ScriptLogin(Outcome<AccountUser> outcome) { m_logins.push_back(std::move(outcome)); }

    // The limits module's news, through the handlers of the last InitLimits (nothing without one).
    void SendMessage(int code) const;
    void SendError(const std::string& text) const;

    const std::vector<std::string>& calls() const { return m_calls; }
    void ClearCalls() { m_calls.clear(); }
    // How many times a call was made (by its name, e.g. "StartLimits" or "StartLimits(true,open-1)").
    int Count(const std::string& call) const;

    const std::vector<AccountTask<AccountAccessToken>>& tokenTasks() const { return m_tokenTasks; }
    const std::vector<AccountTask<AccountProfile>>& profileTasks() const { return m_profileTasks; }
    const std::vector<AccountTask<AccountUser>>& loginTasks() const { return m_loginTasks; }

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

private:
    template <class T>
    AccountTask<T> Next(std::deque<Outcome<T>>& script, std::vector<AccountTask<T>>& handedOut) {
        AccountTask<T> task;
        if (!script.empty()) {
            m_queue.Post([task, outcome = std::move(script.front())]() mutable {
                if (auto* value = std::get_if<T>(&outcome)) {
                    task.Complete(std::move(*value));
                } else {
                    task.Fail(std::get<std::exception_ptr>(outcome));
                }
            });
            script.pop_front();
        }
        handedOut.push_back(task);
        return task;
    }

    Engine::MainThreadQueue::Lane m_queue;

    std::vector<std::string> m_calls;
    MessageHandler m_onMessage;
    ErrorHandler m_onError;
    std::deque<Outcome<AccountAccessToken>> m_tokens;
    std::deque<Outcome<AccountProfile>> m_profiles;
    std::deque<Outcome<AccountUser>> m_logins;
    std::vector<AccountTask<AccountAccessToken>> m_tokenTasks;
    std::vector<AccountTask<AccountProfile>> m_profileTasks;
    std::vector<AccountTask<AccountUser>> m_loginTasks;
};
