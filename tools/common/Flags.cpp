/*
 * Turns a command's argument list into a map from flag name to its values, then hands those values
 * out as text or as range-checked numbers. The constructor does all the matching against the known
 * flags, so later lookups need only the map. The numeric getters fetch text through Get and leave
 * the conversion to ParseInt and ParseNumber, which can also be called on their own. Bad input
 * from the command line ends in a UsageError.
 */
#include "common/Flags.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

namespace Hollin::Tools {

Flags::Flags(const std::vector<std::string>& args, std::initializer_list<Flag> known) {
    auto find = [&](std::string_view name) {
        return std::find_if(known.begin(), known.end(), [&](const Flag& f) { return f.name == name; });
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const auto flag = find(a);
        if (flag == known.end()) throw UsageError("unknown argument " + a);
        if (m_values.count(a) && !flag->repeats) throw UsageError(a + " is given twice");
        // Creates the entry even when the flag takes no values; that empty list is what makes Has
        // true for a switch.
        std::vector<std::string>& values = m_values[a];
        for (int n = 0; n < flag->values; ++n) {
            // Both the end of the arguments and another known flag count as a missing value. The
            // bounds test must come first, as find reads args[i + 1].
            if (i + 1 >= args.size() || find(args[i + 1]) != known.end()) {
                throw UsageError(flag->values == 1 ? a + " needs a value"
                                                   : fmt::format("{} needs {} values", a, flag->values));
            }
            // Moves i onto the value, so the outer loop next looks at the argument after it.
            values.push_back(args[++i]);
        }
    }
}

bool Flags::Has(std::string_view name) const {
    return m_values.find(name) != m_values.end();
}

const std::vector<std::string>& Flags::Values(std::string_view name) const {
    auto it = m_values.find(name);
    if (it == m_values.end()) throw UsageError(std::string(name) + " is required");
    return it->second;
}

const std::string& Flags::Get(std::string_view name) const {
    const auto& values = Values(name);
    // A switch is stored with an empty list, on which front() would be undefined. This is a
    // mistake in the calling program, hence not a UsageError.
    if (values.empty()) throw std::logic_error(std::string(name) + " is a switch, it has no value");
    return values.front();
}

std::string Flags::GetOr(std::string_view name, std::string_view fallback) const {
    return Has(name) ? Get(name) : std::string(fallback);
}

long long Flags::Int(std::string_view name, long long low, long long high) const {
    return ParseInt(name, Get(name), low, high);
}

long long Flags::IntOr(std::string_view name, long long low, long long high, long long fallback) const {
    return Has(name) ? Int(name, low, high) : fallback;
}

double Flags::Number(std::string_view name, double low, double high) const {
    return ParseNumber(name, Get(name), low, high);
}

long long ParseInt(std::string_view flag, std::string_view text, long long low, long long high) {
    long long value = 0;
    const char* end = text.data() + text.size();
    // from_chars takes no leading space or plus sign and reports overflow through ec. Comparing
    // stop with end refuses trailing text.
    const auto [stop, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || stop != end || value < low || value > high)
        throw UsageError(
            fmt::format("{} needs a whole number from {} to {}, not \"{}\"", flag, low, high, text));
    return value;
}

double ParseNumber(std::string_view flag, std::string_view text, double low, double high) {
    double value = 0;
    const char* end = text.data() + text.size();
    // The fixed format reads no exponent: "1e3" stops at the "e" and is refused. "inf" and "nan"
    // do parse, and a NaN would pass both range comparisons, so isfinite is needed.
    const auto [stop, ec] = std::from_chars(text.data(), end, value, std::chars_format::fixed);
    if (text.empty() || ec != std::errc() || stop != end || !std::isfinite(value) || value < low ||
        value > high)
        throw UsageError(fmt::format("{} needs a number from {} to {}, not \"{}\"", flag, low, high, text));
    return value;
}

}  // namespace Hollin::Tools
