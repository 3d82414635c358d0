/*
 * Answers the scripts' reads of the settings store through one gate. Get and Has both go through
 * Lookup, which turns an empty, secret or unreachable name into JSON null before either sees it.
 * Names walks the store itself and applies the same IsSecret test at the top level and at each
 * nested one. No setting's value is cached here.
 */
#include "app/settings/GameSettings.h"

#include <algorithm>
#include <array>
#include <cctype>

#include <nlohmann/json.hpp>

#include "engine/core/JsonKind.h"
#include "engine/core/Settings.h"

namespace Hollin {

namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    // The cast to unsigned char is needed because std::tolower is undefined for negative char
    // values, which the bytes of non-ASCII text can be.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool EndsWith(std::string_view text, std::string_view end) {
    // The size test comes first: without it the unsigned subtraction would wrap for a short text
    // and substr would throw.
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// One part of a dotted name, lower-cased.
bool LooksSecret(std::string_view part) {
    constexpr std::array<std::string_view, 4> kEndings = {"key", "keys", "token", "tokens"};
    constexpr std::array<std::string_view, 4> kWords = {"secret", "password", "passwd", "credential"};
    // Endings match only at the end of the part, words anywhere in it: "monkey" counts as secret
    // through "key", "keyboard" does not, and "mypasswords" does through "password".
    return std::any_of(kEndings.begin(), kEndings.end(),
                       [part](std::string_view e) { return EndsWith(part, e); }) ||
           std::any_of(kWords.begin(), kWords.end(),
                       [part](std::string_view w) { return part.find(w) != std::string_view::npos; });
}

bool IsScalar(const nlohmann::json& v) {
    return v.is_string() || v.is_boolean() || v.is_number();
}

GameSettings::Value ToValue(const nlohmann::json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_boolean()) return v.get<bool>();
    // Integers become double too, so whole numbers beyond 2^53 can lose their last digits.
    if (v.is_number()) return v.get<double>();
    return std::monostate{};
}

// The value behind the name for a script: null for what the script may not or cannot reach.
nlohmann::json Lookup(std::string_view name) {
    if (name.empty() || GameSettings::IsSecret(name)) return nullptr;
    try {
        return Engine::Settings::instance().Value(name);
    } catch (const Engine::SettingsError&) {
        // A dotted name that runs into a string or a number: there is no such setting.
        return nullptr;
    }
}

void Collect(const std::string& prefix, const nlohmann::json& object, std::vector<std::string>& out) {
    for (const auto& [key, value] : object.items()) {
        // A dot inside a nested name cannot be told from the dot between names.
        if (key.empty() || key.find('.') != std::string::npos) continue;
        const std::string name = prefix + "." + key;
        // IsSecret checks each part of the full name, so a secret object is dropped with
        // everything beneath it.
        if (GameSettings::IsSecret(name)) continue;
        if (value.is_object()) {
            Collect(name, value, out);
        } else if (IsScalar(value)) {
            out.push_back(name);
        }
    }
}

}  // namespace

const std::vector<std::string_view>& GameSettings::SecretNames() {
    // The script key the packer encrypts with, the key kept for the scripts, the connection's key
    // exchange, the update list's signature check and the account service's client token.
    static const std::vector<std::string_view> names = {
        "LuaScriptKey",  "LuaSecretKey",        "NetPublicKey",
        "NetStorageKey", "UpdateListPublicKey", "PelionClientToken",
    };
    return names;
}

bool GameSettings::IsSecret(std::string_view name) {
    const auto& names = SecretNames();
    if (std::find(names.begin(), names.end(), name) != names.end()) return true;
    const std::string lower = Lower(name);
    std::string_view rest = lower;
    while (true) {
        const std::size_t dot = rest.find('.');
        // With no dot left, substr(0, npos) is the whole rest, so the last part is tested too.
        // "Server.AuthToken.Ttl" tests "server", then "authtoken", which returns true before "ttl"
        // is reached.
        if (LooksSecret(rest.substr(0, dot))) return true;
        if (dot == std::string_view::npos) return false;
        rest.remove_prefix(dot + 1);
    }
}

GameSettings::Value GameSettings::Get(std::string_view name) {
    // Secret names arrive here as null, so the errors below are never raised for a secret object
    // or list.
    const nlohmann::json value = Lookup(name);
    if (value.is_object()) {
        throw GameSettingsError("GameSettings.Get: setting \"" + std::string(name) +
                                "\" is an object; read its values by their dotted names (\"" +
                                std::string(name) + ".<name>\"), which GameSettings.Names() lists");
    }
    if (value.is_array()) {
        throw GameSettingsError("GameSettings.Get: setting \"" + std::string(name) + "\" is " +
                                Engine::JsonKind(value) + "; only strings, numbers and booleans can be read");
    }
    return ToValue(value);
}

bool GameSettings::Has(std::string_view name) {
    // True also for an object or a list, for which Get throws.
    return !Lookup(name).is_null();
}

std::vector<std::string> GameSettings::Names() {
    std::vector<std::string> out;
    const Engine::Settings& settings = Engine::Settings::instance();
    for (const std::string& name : settings.Names()) {
        if (name.empty() || IsSecret(name)) continue;
        const nlohmann::json value = settings.Value(name);
        if (value.is_object()) {
            Collect(name, value, out);
        } else if (IsScalar(value)) {
            out.push_back(name);
        }
    }
    std::sort(out.begin(), out.end());
    // std::unique drops only adjacent equals, hence the sort before it. A top-level "A.B" and a
    // "B" inside "A" would give the same name.
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace Hollin
