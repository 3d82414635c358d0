#include "platform/AccountSdk.h"

#include <nlohmann/json.hpp>

const char* AccountRegionName(AccountRegion region) {
    switch (region) {
        case AccountRegion::ChineseMainland:
            return "ChineseMainland";
        case AccountRegion::Global:
            return "Global";
    }
    return "?";
}

AccountSdkError::AccountSdkError(int code, std::string message)
    : Engine::Error("platform", "account error " + std::to_string(code) + ": " + message),
      m_code(code),
      m_message(std::move(message)) {}

std::string AccountUser::ToString() const {
    // JSON keeps names with quotes or line breaks on one readable line.
    nlohmann::ordered_json j;
    j["objectId"] = objectId;
    j["name"] = name;
    // With replace, invalid UTF-8 in a name becomes U+FFFD; the default handler would throw.
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}
