#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace Engine {

// One row of an enumeration's name table: the value and the name logs, scripts and tools show.
template <class E>
struct EnumName {
    E value;
    const char* name;
};

// The name of a value in its table, or the fallback for a value the table does not list.
template <class E, std::size_t N>
constexpr const char* NameOf(const EnumName<E> (&table)[N], E value, const char* fallback = "Unknown") {
    for (const EnumName<E>& row : table) {
        if (row.value == value) return row.name;
    }
    return fallback;
}

// The value a name stands for, if the table lists it.
template <class E, std::size_t N>
constexpr std::optional<E> ValueOf(const EnumName<E> (&table)[N], std::string_view name) {
    for (const EnumName<E>& row : table) {
        if (name == row.name) return row.value;
    }
    return std::nullopt;
}

}  // namespace Engine
