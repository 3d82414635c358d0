#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Errors.h"

namespace Hollin {

// A rule file that cannot be used; the message names the file and what is wrong.
class AccountRulesError : public Engine::Error {
public:
    explicit AccountRulesError(const std::string& message) : Engine::Error("hollin-accountserver", message) {}
};

// When and how long a player may play: the play-time rules of the local account service, read from
// a JSON file:
//
//     { "minutesPerDay": 90, "allowedHours": ["20:00-21:00"], "maxGapSeconds": 60,
//       "users": { "alice": { "minutesPerDay": 0.5 }, "1234567": { "allowedHours": [] } } }
//
// minutesPerDay is a number of minutes (fractions allowed, 0 = none); allowedHours lists local-time
// windows "HH:MM-HH:MM" (one that ends before it starts runs over midnight; an absent or empty list
// means all day). users overrides either setting for one account name or local identifier.
// maxGapSeconds is the longest stretch between two checks counted as play (a client that vanished
// is not charged for the time it was gone). Unknown keys are errors, so a misspelt rule never
// silently means "no limit".
class AccountRules {
public:
    struct Window {
        int from = 0;  // minutes after midnight
        int to = 0;
        bool Contains(int minuteOfDay) const;
    };
    struct Limits {
        double minutesPerDay = 24 * 60;
        std::vector<Window> allowedHours;  // empty: all day
        bool AllowedAt(int minuteOfDay) const;
    };

    // Everyone may play all day.
    AccountRules() = default;
    static AccountRules Parse(std::string_view json, const std::string& name = "rules");
    static AccountRules Load(const std::string& file);

    // The limits of one account name or local identifier.
    const Limits& For(const std::string& who) const;
    double maxGapSeconds() const { return m_maxGapSeconds; }

private:
    Limits m_default;
    std::map<std::string, Limits, std::less<>> m_users;
    double m_maxGapSeconds = 60;
};

}  // namespace Hollin
