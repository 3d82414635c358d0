/*
 * Reads play-time rules from JSON into a default set of limits plus one complete set for each
 * listed user, and answers whether a minute of the day is allowed. Load reads the file and passes
 * its text to Parse, which fills the defaults first and then lays each user's settings over a copy
 * of them. Since that merging is done while parsing, For is a plain lookup. Problems found on the
 * way leave through Fail as an AccountRulesError that starts with the file's name.
 */
#include "AccountRules.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "engine/fs/Files.h"

namespace Hollin {

namespace {

constexpr std::size_t kMaxRulesBytes = 1 << 20;

[[noreturn]] void Fail(const std::string& name, const std::string& what) {
    throw AccountRulesError(name + ": " + what);
}

// "HH:MM" as minutes after midnight; 24:00 is the end of the day.
int MinuteOf(const std::string& name, const std::string& text, const std::string& where) {
    // The length test comes first, so the fixed positions read below exist.
    if (text.size() != 5 || text[2] != ':') Fail(name, where + ": \"" + text + "\" is not HH:MM");
    for (int i : {0, 1, 3, 4}) {
        if (text[static_cast<std::size_t>(i)] < '0' || text[static_cast<std::size_t>(i)] > '9')
            Fail(name, where + ": \"" + text + "\" is not HH:MM");
    }
    const int h = (text[0] - '0') * 10 + (text[1] - '0');
    const int m = (text[3] - '0') * 10 + (text[4] - '0');
    // 24:00 passes and gives 1440, one past the last minute, so a window can run to the very end
    // of the day; 24:01 is refused.
    if (m > 59 || h > 24 || (h == 24 && m != 0))
        Fail(name, where + ": \"" + text + "\" is not a time of day");
    return h * 60 + m;
}

// Changes only the settings whose keys are present; whatever limits held before stays. That is how
// a user inherits the defaults.
void ReadLimits(const std::string& name, const nlohmann::json& j, const std::string& where,
                AccountRules::Limits& limits, bool topLevel) {
    for (auto it = j.begin(); it != j.end(); ++it) {
        const std::string key = where + it.key();
        if (it.key() == "minutesPerDay") {
            // The type is tested before get<double>, which would throw the JSON library's own
            // exception on a non-number.
            if (!it->is_number() || !std::isfinite(it->get<double>()) || it->get<double>() < 0)
                Fail(name, key + ": expected a number of minutes, 0 or more");
            limits.minutesPerDay = it->get<double>();
        } else if (it.key() == "allowedHours") {
            if (!it->is_array()) Fail(name, key + ": expected a list of \"HH:MM-HH:MM\"");
            // A user's list replaces the inherited one instead of adding to it, so an empty list
            // lifts the default hours.
            limits.allowedHours.clear();
            for (std::size_t i = 0; i < it->size(); ++i) {
                const auto& w = (*it)[i];
                const std::string at = key + "[" + std::to_string(i) + "]";
                if (!w.is_string() || w.get_ref<const std::string&>().size() != 11 ||
                    w.get_ref<const std::string&>()[5] != '-')
                    Fail(name, at + ": expected \"HH:MM-HH:MM\"");
                const auto& text = w.get_ref<const std::string&>();
                // "20:00-21:00" splits around the dash at position 5 into 1200 and 1260.
                limits.allowedHours.push_back(
                    {MinuteOf(name, text.substr(0, 5), at), MinuteOf(name, text.substr(6), at)});
            }
        } else if (!(topLevel && (it.key() == "users" || it.key() == "maxGapSeconds"))) {
            // At the top level users and maxGapSeconds pass, because Parse reads them itself;
            // inside a user's rules they are refused like other unknown keys.
            Fail(name, key + ": unknown rule");
        }
    }
}

}  // namespace

bool AccountRules::Window::Contains(int minuteOfDay) const {
    // Equal ends make an empty window; a full day is written 00:00-24:00.
    if (from == to) return false;
    if (from < to) return minuteOfDay >= from && minuteOfDay < to;
    // The window runs over midnight. For 22:00-02:00, from is 1320 and to is 120: minutes 1410 and
    // 119 are inside, 120 is not.
    return minuteOfDay >= from || minuteOfDay < to;
}

bool AccountRules::Limits::AllowedAt(int minuteOfDay) const {
    if (allowedHours.empty()) return true;
    for (const Window& w : allowedHours) {
        if (w.Contains(minuteOfDay)) return true;
    }
    return false;
}

AccountRules AccountRules::Parse(std::string_view json, const std::string& name) {
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(json);
    } catch (const nlohmann::json::parse_error& e) {
        Fail(name, std::string("not JSON: ") + e.what());
    }
    if (!j.is_object()) Fail(name, "expected a JSON object");
    AccountRules rules;
    // Must run before the users are read, since each of them starts from a copy of m_default.
    ReadLimits(name, j, "", rules.m_default, true);
    if (auto gap = j.find("maxGapSeconds"); gap != j.end()) {
        if (!gap->is_number() || !std::isfinite(gap->get<double>()) || gap->get<double>() <= 0)
            Fail(name, "maxGapSeconds: expected a number of seconds above 0");
        rules.m_maxGapSeconds = gap->get<double>();
    }
    if (auto users = j.find("users"); users != j.end()) {
        if (!users->is_object()) Fail(name, "users: expected an object of names");
        for (auto it = users->begin(); it != users->end(); ++it) {
            if (!it->is_object()) Fail(name, "users." + it.key() + ": expected an object of rules");
            Limits limits = rules.m_default;
            ReadLimits(name, *it, "users." + it.key() + ".", limits, false);
            rules.m_users.emplace(it.key(), std::move(limits));
        }
    }
    return rules;
}

AccountRules AccountRules::Load(const std::string& file) {
    std::string text;
    try {
        // Asks for one byte more than the maximum, so that an oversized text can show in the size
        // check below.
        text = Engine::Files::ReadFile(file, kMaxRulesBytes + 1);
    } catch (const std::exception& e) {
        Fail(file, std::string("cannot read: ") + e.what());
    }
    if (text.size() > kMaxRulesBytes) Fail(file, "larger than 1 MiB");
    return Parse(text, file);
}

// The reference points into this object, so it must not outlive the rules.
const AccountRules::Limits& AccountRules::For(const std::string& who) const {
    auto it = m_users.find(who);
    return it == m_users.end() ? m_default : it->second;
}

}  // namespace Hollin
