/*
 * Holds the current language number, restores it from the stored preferences and announces
 * changes. Init sets the number without dispatching an event; ChangeLanguageType sets it, stores
 * it and then dispatches, in that order.
 */
#include "config/LanguageMgr.h"

#include <charconv>
#include <string>

#include "config/Cache.h"
#include "engine/core/Services.h"
#include "runtime/EventDispatcher.h"
#include "runtime/EventNameDef.h"
#include "runtime/GameLogger.h"

LanguageMgr& LanguageMgr::instance() {
    return Engine::Services::Get<LanguageMgr>([] { return new LanguageMgr(); }, nullptr,
                                              Engine::Services::Lifetime::Process);
}

void LanguageMgr::Init() {
    const std::string text = Cache::Get(kCacheKey, "0");
    int32_t value = 0;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first != last && *first == '+') ++first;
    const auto [end, ec] = std::from_chars(first, last, value);
    // The whole text must be a number that fits int32_t: "2x" and "99999999999" both end as 0.
    if (ec != std::errc() || end != last || first == last) {
        // A damaged preference must not stop the game: fall back to the default language.
        GameLogger::LogWarning("LanguageMgr stored language is not a number: " + text);
        value = 0;
    }
    language = value;
}

void LanguageMgr::ChangeLanguageType(int32_t index) {
    // Set before the dispatch, so handlers that look texts up again get the new language.
    language = index;
    Cache::Set(kCacheKey, std::to_string(index));
    EventDispatcher::instance().DispatchEvent(EventNameDef::LANGUAGE_TYPE_CHANGED, EventDispatcher::Args{});
}
