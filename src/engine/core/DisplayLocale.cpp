#include "engine/core/DisplayLocale.h"

#include <optional>
#include <stdexcept>

namespace Engine {

namespace {

std::locale FromEnvironment() {
    try {
        // Only the number facets: the rest of the user's locale has no say in what the shell shows.
        return std::locale(std::locale::classic(), std::locale(""), std::locale::numeric);
    } catch (const std::runtime_error&) {
        return std::locale::classic();
    }
}

std::optional<std::locale>& Override() {
    static std::optional<std::locale> locale;
    return locale;
}

}  // namespace

const std::locale& DisplayLocale() {
    if (const auto& o = Override()) return *o;
    static const std::locale user = FromEnvironment();
    return user;
}

void SetDisplayLocaleForTests(const std::locale* locale) {
    if (locale) {
        Override() = *locale;
    } else {
        Override().reset();
    }
}

}  // namespace Engine
