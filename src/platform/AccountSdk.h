#pragma once

#include <functional>
#include <stdexcept>
#include <string>

#include "engine/core/Errors.h"
#include "platform/AccountTask.h"

// Where the platform runs its accounts; it picks the platform's servers and its rules.
enum class AccountRegion { ChineseMainland, Global };

const char* AccountRegionName(AccountRegion region);

// A failure the account SDK itself reports, with its own numeric code. Other failures (no network,
// an answer that cannot be read) arrive as other exceptions.
class AccountSdkError : public Engine::Error {
public:
    AccountSdkError(int code, std::string message);
    int code() const { return m_code; }
    const std::string& message() const { return m_message; }

private:
    int m_code;
    std::string m_message;
};

// A stored sign-in. The token is a credential: it is passed on, never written to a log.
struct AccountAccessToken {
    std::string token;
};

struct AccountProfile {
    std::string openId;  // the player's identifier at the platform, the one the play limits follow
    std::string name;
};

struct AccountUser {
    std::string objectId;  // the account's own identifier
    std::string name;
    // How the user reads in a log: {"objectId":"…","name":"…"}.
    std::string ToString() const;
};

// The platform account SDK as the game sees it: sign-in and the play-time limits for minors. Every
// call is made on the main thread; the asynchronous ones settle there too (a routine co_awaits
// them), and so do the calls of the two limit handlers.
class AccountSdk {
public:
    // The limits module's news: a numeric code (500: the player may play; the others are the
    // SDK's own notices, shown by its own dialogs).
    using MessageHandler = std::function<void(int code)>;
    using ErrorHandler = std::function<void(const std::string& text)>;

    virtual ~AccountSdk() = default;

    // The game's credentials at the platform; called once, before anything else.
    virtual void Init(const std::string& clientId, const std::string& clientToken,
                      const std::string& serverUrl, AccountRegion region) = 0;
    // (Re)starts the limits module with the game's switches; the handlers replace earlier ones.
    virtual void InitLimits(const std::string& clientId, bool useTimeLimit, bool usePaymentLimit,
                            bool showSwitchAccount, MessageHandler onMessage, ErrorHandler onError) = 0;
    // Applies the limits to this player: a platform account (usePlatformLogin) or an identifier the
    // game made itself.
    virtual void StartLimits(bool usePlatformLogin, const std::string& userIdentifier) = 0;
    // Timed play begins and ends.
    virtual void EnterGame() = 0;
    virtual void LeaveGame() = 0;

    // The sign-in the platform holds from an earlier start; fails when there is none.
    virtual AccountTask<AccountAccessToken> GetAccessToken() = 0;
    // The profile of the signed-in player.
    virtual AccountTask<AccountProfile> GetProfile() = 0;
    // Asks the player to sign in; fails with an AccountSdkError when the SDK refuses or the player
    // cancels, with another exception when the SDK cannot be reached.
    virtual AccountTask<AccountUser> LoginWithUI() = 0;
};
