#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/Errors.h"

namespace Engine {

// A setting holds a value of another JSON type than the code reads it as. Like a malformed file it
// stops start-up: the package was built wrong, and running on a guessed value would hide that.
class SettingsError : public StartupError {
public:
    explicit SettingsError(const std::string& message) : StartupError("settings", message) {}
};

// The build settings of the application package (<package>/settings.json): one JSON object, read once
// at start-up. Load and Clear belong to start-up (and tests); the getters may then be called from any
// thread, since nothing changes the loaded settings while the program runs.
class Settings {
public:
    static Settings& instance();

    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // A missing file is a package without settings: every getter then gives its default. A file that
    // cannot be read or parsed, or whose top level is not an object, throws StartupError with one line
    // "<file>: line L, column C: <reason>". On a throw, what was loaded before stays as it was.
    void Load(const std::string& file);
    void Clear();
    const std::string& file() const { return m_file; }
    // Replaces (or adds) the top-level setting `key` after Load, as a command line does. The text is
    // taken as JSON when it is a number, true, false, null, or a quoted string, else as the plain text.
    // An empty key throws SettingsError.
    void Override(std::string_view key, std::string_view text);

    // Whether the key has a value a getter would return (null counts as absent).
    bool Has(std::string_view key) const;

    // The default when the key is absent or null. A key is first taken as one top-level name; failing
    // that, "a.b" walks into nested objects. A value of another type throws SettingsError.
    std::string GetString(std::string_view key, std::string_view defaultValue) const;
    std::int64_t GetInt(std::string_view key, std::int64_t defaultValue) const;
    double GetDouble(std::string_view key, double defaultValue) const;
    bool GetBool(std::string_view key, bool defaultValue) const;

    // The value as the getters find it, of whatever JSON type (null when absent); a copy, for code that
    // reads settings whose type it does not know beforehand. Throws SettingsError as the getters do.
    nlohmann::json Value(std::string_view key) const;
    // Every top-level name with a value that is not null, sorted.
    std::vector<std::string> Names() const;

private:
    Settings();
    ~Settings();

    const nlohmann::json* Find(std::string_view key) const;
    [[noreturn]] void WrongType(std::string_view key, const nlohmann::json& value,
                                const char* expected) const;

    std::string m_file;
    std::unique_ptr<nlohmann::json> m_root;  // an object, or null when nothing is loaded
};

}  // namespace Engine
