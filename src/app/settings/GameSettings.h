#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/core/Errors.h"

namespace Hollin {

// A script asked for a setting that is not a single value.
class GameSettingsError : public Engine::Error {
public:
    explicit GameSettingsError(const std::string& message) : Engine::Error("settings", message) {}
};

// The package's settings (settings.json, with what the command line's --setting replaced or added)
// as the scripts may read them: strings, numbers and booleans by name, nested objects by dotted name
// ("Server.Port"). Nothing here can change a setting.
//
// Secrets stay out of reach: the keys, tokens and passwords the shell itself reads, and every name
// one of whose dotted parts ends in "key", "keys", "token" or "tokens", or contains "secret",
// "password", "passwd" or "credential", ignoring case. Such a setting reads as absent.
class GameSettings {
public:
    using Value = std::variant<std::monostate, bool, double, std::string>;

    // The value, or std::monostate when the setting is absent, null, secret, or reached through a
    // value that is not an object. An object or a list throws GameSettingsError naming what can be read.
    static Value Get(std::string_view name);
    // Whether a setting of that name has a value (of any type) and is not secret.
    static bool Has(std::string_view name);
    // The name of every value Get reads, nested ones dotted, sorted; secrets are not among them.
    static std::vector<std::string> Names();

    static bool IsSecret(std::string_view name);
    // The settings the shell reads as secrets, whatever their names look like.
    static const std::vector<std::string_view>& SecretNames();
};

}  // namespace Hollin
