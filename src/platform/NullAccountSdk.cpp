/*
 * Answers each sign-in request with a task that has already failed, so a caller awaiting one goes
 * straight to its error path.
 */
#include "platform/NullAccountSdk.h"

#include "engine/core/Debug.h"

namespace {
AccountSdkError NotConfigured() {
    return AccountSdkError(NullAccountSdk::kNotConfigured, "no account service is configured");
}
}  // namespace

void NullAccountSdk::Init(const std::string&, const std::string&, const std::string&, AccountRegion) {
    // The flag belongs to the instance, so a second SDK object warns again.
    if (m_told) return;
    m_told = true;
    Engine::Debug::LogWarning(kLogText);
}

AccountTask<AccountAccessToken> NullAccountSdk::GetAccessToken() {
    return AccountTask<AccountAccessToken>::Failed(NotConfigured());
}

AccountTask<AccountProfile> NullAccountSdk::GetProfile() {
    return AccountTask<AccountProfile>::Failed(NotConfigured());
}

AccountTask<AccountUser> NullAccountSdk::LoginWithUI() {
    return AccountTask<AccountUser>::Failed(NotConfigured());
}
