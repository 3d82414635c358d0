/*
 * Maps the type tag of an nlohmann::json value to a fixed phrase for error messages; the results
 * are string literals, so callers must not free them.
 */
#pragma once

#include <nlohmann/json.hpp>

namespace Engine {

// What a JSON value is, with its article, for messages: "expected an integer, got a string".
inline const char* JsonKind(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::null:
            return "null";
        case nlohmann::json::value_t::object:
            return "an object";
        case nlohmann::json::value_t::array:
            return "an array";
        case nlohmann::json::value_t::string:
            return "a string";
        case nlohmann::json::value_t::boolean:
            return "a boolean";
        // Parsed text gives 5 the unsigned tag and -5 the signed one, so both tags share one
        // answer.
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
            return "an integer";
        // Spelling decides: 1.0 and 1e3 land here.
        case nlohmann::json::value_t::number_float:
            return "a number with a fraction or exponent";
        case nlohmann::json::value_t::binary:
            return "binary data";
        default:
            return "nothing";
    }
}

}  // namespace Engine
