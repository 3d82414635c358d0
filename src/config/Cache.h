#pragma once

#include <string>
#include <string_view>

// Small values the scripts keep between runs, in the engine's stored preferences: plain texts by
// key, and JSON lists of one-member objects ([{"name": "value"}, ...]) under a key.
class Cache {
public:
    // The stored text, or the default when none is stored.
    static std::string Get(std::string_view cacheKey, std::string_view defaultValue);
    // Stores the text; it is on disk when the call returns.
    static void Set(std::string_view cacheKey, std::string_view value);

    // The value of the first object in the stored list that has the member jsonKey, as text; the
    // default when none has it. A stored text that is not a JSON list is reset to "[]".
    static std::string JsonGet(std::string_view cacheKey, std::string_view jsonKey,
                               std::string_view defaultValue);
    // Sets jsonKey of the first object that has it to the text, or appends {jsonKey: value}. A stored
    // text that is not a JSON list counts as an empty list.
    static void JsonSet(std::string_view cacheKey, std::string_view jsonKey, std::string_view value);
    // Stores an empty list.
    static void JsonClear(std::string_view cacheKey);
};
