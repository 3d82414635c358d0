#include "config/Cache.h"

#include <nlohmann/json.hpp>
#include <optional>

#include "engine/core/PlayerPrefs.h"

namespace {

// Stored lists are the cache's own small values; a deeper one is not one of them, and serialising
// it again would recurse as deep as it nests.
constexpr int kMaxJsonDepth = 64;

// The stored text as a JSON array, or nothing when it is not one (also for text that starts like
// one but does not parse: a damaged value must not stop the game).
std::optional<nlohmann::json> StoredList(std::string_view cacheKey) {
    std::string text = Engine::PlayerPrefs::GetString(cacheKey, "[]");
    if (text.empty()) text = "[]";
    if (text.front() != '[') return std::nullopt;
    bool tooDeep = false;
    nlohmann::json::parser_callback_t limit = [&tooDeep](int depth, nlohmann::json::parse_event_t,
                                                         nlohmann::json&) {
        if (depth > kMaxJsonDepth) tooDeep = true;
        return !tooDeep;
    };
    nlohmann::json list = nlohmann::json::parse(text, limit, false);
    if (tooDeep || list.is_discarded() || !list.is_array()) return std::nullopt;
    return list;
}

std::string AsText(const nlohmann::json& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}

}  // namespace

std::string Cache::Get(std::string_view cacheKey, std::string_view defaultValue) {
    return Engine::PlayerPrefs::GetString(cacheKey, defaultValue);
}

void Cache::Set(std::string_view cacheKey, std::string_view value) {
    Engine::PlayerPrefs::SetString(cacheKey, value);
}

std::string Cache::JsonGet(std::string_view cacheKey, std::string_view jsonKey,
                           std::string_view defaultValue) {
    std::optional<nlohmann::json> list = StoredList(cacheKey);
    if (!list) {
        JsonClear(cacheKey);
        return std::string(defaultValue);
    }
    const std::string key(jsonKey);
    for (const nlohmann::json& element : *list) {
        if (!element.is_object()) continue;
        auto it = element.find(key);
        if (it != element.end()) return AsText(*it);
    }
    return std::string(defaultValue);
}

void Cache::JsonSet(std::string_view cacheKey, std::string_view jsonKey, std::string_view value) {
    nlohmann::json list = StoredList(cacheKey).value_or(nlohmann::json::array());
    const std::string key(jsonKey);
    bool found = false;
    for (nlohmann::json& element : list) {
        if (element.is_object() && element.contains(key)) {
            element[key] = std::string(value);
            found = true;
            break;
        }
    }
    if (!found) list.push_back(nlohmann::json::object({{key, std::string(value)}}));
    // A value that is not UTF-8 has its bad bytes replaced rather than failing the store.
    Engine::PlayerPrefs::SetString(cacheKey,
                                   list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

void Cache::JsonClear(std::string_view cacheKey) {
    Engine::PlayerPrefs::SetString(cacheKey, "[]");
}
