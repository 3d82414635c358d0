#pragma once

#include <cstdint>

// The player's language: 0 simplified Chinese, 1 traditional Chinese, 2 English (any other value
// reads the simplified Chinese texts). Kept in the stored preferences under "LANGUAGE_TYPE"; a change
// is announced with the event "LANGUAGE_TYPE_CHANGED". Main thread only.
class LanguageMgr {
public:
    static constexpr const char* kCacheKey = "LANGUAGE_TYPE";

    static LanguageMgr& instance();

    // Reads the stored choice; nothing stored (or a value that is no number) means 0.
    void Init();
    // Any index is accepted: it is kept, stored, and the change is dispatched with no arguments.
    void ChangeLanguageType(int32_t index);
    int32_t languageIndex() const { return language; }

    int32_t language = 0;
};
