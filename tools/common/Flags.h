#pragma once

#include <functional>
#include <initializer_list>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Errors.h"

namespace Hollin::Tools {

// A command line a program cannot use. The text is one line for the person who typed it; the programs
// print it and exit 2.
class UsageError : public Engine::Error {
public:
    explicit UsageError(const std::string& message) : Engine::Error("tools", message) {}
};

// One flag a command takes: its name ("--port"), how many values follow it (0 for a switch), and
// whether it may be given more than once (its values then add up, in order).
struct Flag {
    std::string name;
    int values = 1;
    bool repeats = false;
};

// The arguments of a command read against the flags it takes. Every argument must be one of those
// flags followed by its values; an unknown argument, a flag given twice (unless it repeats) or a flag
// short of its values throws UsageError. A value may not be another of the command's flags, so
// "--package --data D" is a missing value rather than a package named "--data".
class Flags {
public:
    Flags(const std::vector<std::string>& args, std::initializer_list<Flag> known);

    bool Has(std::string_view name) const;
    // The flag's (first) value; throws UsageError "<name> is required" when it was not given.
    const std::string& Get(std::string_view name) const;
    std::string GetOr(std::string_view name, std::string_view fallback) const;
    // All values of a flag that takes several; throws UsageError when it was not given.
    const std::vector<std::string>& Values(std::string_view name) const;
    // The value as a whole number from low to high; throws UsageError when it is not one.
    long long Int(std::string_view name, long long low, long long high) const;
    long long IntOr(std::string_view name, long long low, long long high, long long fallback) const;
    // The value as a finite number from low to high.
    double Number(std::string_view name, double low, double high) const;

private:
    std::map<std::string, std::vector<std::string>, std::less<>> m_values;
};

// The whole text as a decimal number from low to high: "12x", "", " 12", "+1" and "0x10" are refused
// (UsageError naming the flag), never read in part.
long long ParseInt(std::string_view flag, std::string_view text, long long low, long long high);
// The whole text as a finite decimal number from low to high.
double ParseNumber(std::string_view flag, std::string_view text, double low, double high);

}  // namespace Hollin::Tools
