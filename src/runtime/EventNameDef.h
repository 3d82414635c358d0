#pragma once

// The names of the events the shell itself dispatches.
struct EventNameDef {
    // The player chose another language; every localised text refreshes.
    static constexpr const char* LANGUAGE_TYPE_CHANGED = "LANGUAGE_TYPE_CHANGED";
};
