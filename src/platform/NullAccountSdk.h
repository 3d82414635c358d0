#pragma once

#include "platform/AccountSdk.h"

// The account SDK of a build without an account service: it says so once, in the log, when it is
// initialised; every sign-in fails at once with kNotConfigured, and the limits never send a message,
// so the player is never told to stop and never told to play (the game's own button stays up).
class NullAccountSdk : public AccountSdk {
public:
    static constexpr int kNotConfigured = 3;
    static constexpr const char* kLogText =
        "account: no account service is configured (setting AccountServerUrl); sign-in and play-time limits "
        "are "
        "off";

    void Init(const std::string& clientId, const std::string& clientToken, const std::string& serverUrl,
              AccountRegion region) override;
    void InitLimits(const std::string&, bool, bool, bool, MessageHandler, ErrorHandler) override {}
    void StartLimits(bool, const std::string&) override {}
    void EnterGame() override {}
    void LeaveGame() override {}
    AccountTask<AccountAccessToken> GetAccessToken() override;
    AccountTask<AccountProfile> GetProfile() override;
    AccountTask<AccountUser> LoginWithUI() override;

private:
    bool m_told = false;
};
