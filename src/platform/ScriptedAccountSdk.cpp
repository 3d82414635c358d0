#include "platform/ScriptedAccountSdk.h"

#include <algorithm>

namespace {
const char* Flag(bool b) {
    return b ? "true" : "false";
}
}  // namespace

void ScriptedAccountSdk::SendMessage(int code) const {
    // Runs the handler inside this call, not through m_queue; before InitLimits there is none and
    // the message is dropped.
    if (m_onMessage) m_onMessage(code);
}

void ScriptedAccountSdk::SendError(const std::string& text) const {
    if (m_onError) m_onError(text);
}

int ScriptedAccountSdk::Count(const std::string& call) const {
    return static_cast<int>(std::count_if(m_calls.begin(), m_calls.end(), [&](const std::string& c) {
        // Matches the full text or the bare name before its arguments: "Init" counts
        // "Init(a,b,c,d)" but not "InitLimits(...)", where the next character is 'L' instead of
        // '('.
        return c == call ||
               (c.size() > call.size() && c.compare(0, call.size(), call) == 0 && c[call.size()] == '(');
    }));
}

void ScriptedAccountSdk::Init(const std::string& clientId, const std::string& clientToken,
                              const std::string& serverUrl, AccountRegion region) {
    m_calls.push_back("Init(" + clientId + "," + clientToken + "," + serverUrl + "," +
                      AccountRegionName(region) + ")");
}

void ScriptedAccountSdk::InitLimits(const std::string& clientId, bool useTimeLimit, bool usePaymentLimit,
                                    bool showSwitchAccount, MessageHandler onMessage, ErrorHandler onError) {
    m_calls.push_back("InitLimits(" + clientId + "," + Flag(useTimeLimit) + "," + Flag(usePaymentLimit) +
                      "," + Flag(showSwitchAccount) + ")");
    m_onMessage = std::move(onMessage);
    m_onError = std::move(onError);
}

void ScriptedAccountSdk::StartLimits(bool usePlatformLogin, const std::string& userIdentifier) {
    m_calls.push_back(std::string("StartLimits(") + Flag(usePlatformLogin) + "," + userIdentifier + ")");
}

void ScriptedAccountSdk::EnterGame() {
    m_calls.push_back("EnterGame");
}

void ScriptedAccountSdk::LeaveGame() {
    m_calls.push_back("LeaveGame");
}

AccountTask<AccountAccessToken> ScriptedAccountSdk::GetAccessToken() {
    // Recorded before Next is asked, so the call shows up even while its task is unfinished.
    m_calls.push_back("GetAccessToken");
    return Next(m_tokens, m_tokenTasks);
}

AccountTask<AccountProfile> ScriptedAccountSdk::GetProfile() {
    m_calls.push_back("GetProfile");
    return Next(m_profiles, m_profileTasks);
}

AccountTask<AccountUser> ScriptedAccountSdk::LoginWithUI() {
    m_calls.push_back("LoginWithUI");
    return Next(m_logins, m_loginTasks);
}
