#pragma once

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Errors.h"
#include "engine/core/Math.h"

// A JSON text the shell's own code hands in is malformed or of the wrong shape.
class JsonUtilError : public Engine::Error {
public:
    explicit JsonUtilError(const std::string& message) : Engine::Error("config", message) {}
};

// Small JSON helpers for the shell's own code.
class JsonUtil {
public:
    // True when the object has every key (false for a value that is not an object).
    static bool IsDataContainkeys(const nlohmann::json& data, const std::vector<std::string>& keys);
    // The same, also giving the missing keys joined with ", ".
    static bool IsDataContainkeys(const nlohmann::json& data, const std::vector<std::string>& keys,
                                  std::string& missingKeys);
    // The member as text (a string as it is, anything else as JSON), or the default.
    static std::string TryGetValue(const nlohmann::json& data, std::string_view key,
                                   std::string_view defaultValue);

    // A vector from the members "x", "y" and "z" (number texts, or numbers); a missing one is 0.
    // Throws JsonUtilError for a member that is no number.
    static Engine::Vector3 ConvertJsonToVector3(const nlohmann::json& data);
    // The same from a JSON text; an empty (or absent: a null view) text gives the zero vector. Throws
    // JsonUtilError for malformed text.
    static Engine::Vector3 ConvertJsonToVector3(std::string_view text);
    // "{'x':1,'y':2,'z':3}" and "{'x':1,'y':2}".
    static std::string ConvertVector3ToJsonStr(const Engine::Vector3& v);
    static std::string ConvertVector2ToJsonStr(const Engine::Vector2& v);
    // The elements of a JSON array; empty for an absent or empty text. Throws JsonUtilError for
    // malformed text or one that is not an array.
    static std::vector<nlohmann::json> ConvetJsonToList(std::string_view text);
};
