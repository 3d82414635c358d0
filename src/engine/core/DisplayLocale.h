#pragma once

#include <locale>

namespace Engine {

// The locale of the device's user (LC_ALL, LC_NUMERIC, LANG), read once: the shell shows numbers to
// the player in it, and uses it for nothing else. Files, settings and the wire are read and written
// in the classic "C" locale whatever the user's is, so the process-wide locale stays "C".
// A locale the environment names but the system lacks reads as "C".
const std::locale& DisplayLocale();

// Tests put another locale in place (and the environment's back with nullptr).
void SetDisplayLocaleForTests(const std::locale* locale);

}  // namespace Engine
