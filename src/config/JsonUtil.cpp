/*
 * Small conversions between JSON and the shell's own values. Text goes through one parsing helper
 * that reports malformed input as JsonUtilError, and vectors are read member by member through
 * another. Lookups on a value that is not an object give defaults or missing keys instead of an
 * error.
 */
#include "config/JsonUtil.h"

#include <fmt/format.h>

#include "config/NumberText.h"

namespace {

nlohmann::json ParseText(std::string_view text) {
    // Parsing with exceptions off gives a discarded value for malformed text, which the next line
    // turns into this module's own error type.
    nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded()) throw JsonUtilError("malformed JSON text");
    return value;
}

float Component(const nlohmann::json& data, const char* name) {
    // A value that is not an object has no members, so an array or a plain number converts to the
    // zero vector.
    if (!data.is_object()) return 0;
    auto it = data.find(name);
    if (it == data.end() || it->is_null()) return 0;
    if (it->is_number()) return it->get<float>();
    if (it->is_string()) {
        const std::string& text = it->get_ref<const std::string&>();
        float value = 0;
        // An empty text counts as 0, like a missing or null member; other text must parse as a
        // number, or control falls through to the throw below.
        if (text.empty()) return 0;
        if (ConfigText::ParseNumber(text, value) == ConfigText::NumberError::None) return value;
    }
    throw JsonUtilError(fmt::format("the member {0} is not a number", name));
}

}  // namespace

bool JsonUtil::IsDataContainkeys(const nlohmann::json& data, const std::vector<std::string>& keys) {
    std::string missing;
    return IsDataContainkeys(data, keys, missing);
}

bool JsonUtil::IsDataContainkeys(const nlohmann::json& data, const std::vector<std::string>& keys,
                                 std::string& missingKeys) {
    missingKeys.clear();
    bool all = true;
    for (const std::string& key : keys) {
        if (data.is_object() && data.contains(key)) continue;
        // The flag is still true at the first missing key, so only later ones get a separator: "x"
        // and "z" missing gives "x, z".
        if (!all) missingKeys += ", ";
        missingKeys += key;
        all = false;
    }
    return all;
}

std::string JsonUtil::TryGetValue(const nlohmann::json& data, std::string_view key,
                                  std::string_view defaultValue) {
    if (!data.is_object()) return std::string(defaultValue);
    auto it = data.find(key);
    if (it == data.end()) return std::string(defaultValue);
    // A member that is present but null gives the text "null", not the default.
    return it->is_string() ? it->get<std::string>() : it->dump();
}

Engine::Vector3 JsonUtil::ConvertJsonToVector3(const nlohmann::json& data) {
    return {Component(data, "x"), Component(data, "y"), Component(data, "z")};
}

Engine::Vector3 JsonUtil::ConvertJsonToVector3(std::string_view text) {
    if (text.empty()) return Engine::Vector3::zero();
    return ConvertJsonToVector3(ParseText(text));
}

std::string JsonUtil::ConvertVector3ToJsonStr(const Engine::Vector3& v) {
    // Doubled braces are fmt's escape for a literal brace; the single {} pairs take the
    // components.
    return fmt::format("{{'x':{},'y':{},'z':{}}}", v.x, v.y, v.z);
}

std::string JsonUtil::ConvertVector2ToJsonStr(const Engine::Vector2& v) {
    return fmt::format("{{'x':{},'y':{}}}", v.x, v.y);
}

std::vector<nlohmann::json> JsonUtil::ConvetJsonToList(std::string_view text) {
    if (text.empty()) return {};
    nlohmann::json value = ParseText(text);
    if (!value.is_array()) throw JsonUtilError("the JSON text is not an array");
    std::vector<nlohmann::json> list;
    list.reserve(value.size());
    // The parsed array is a local that is not used again, so its elements are moved out rather
    // than copied.
    for (auto& element : value)
        list.push_back(std::move(element));
    return list;
}
