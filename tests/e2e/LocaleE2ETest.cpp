// The player shows numbers in the user's locale, and reads everything else in the classic one.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/Programs.h"
#include "support/TempDir.h"

namespace {

using Testing::ProgramResult;
using Testing::RunProgram;

// Packs a small game once, then plays that same package once per locale case, so LC_ALL is all
// that differs between the runs. Each run must show the numbers with its own separators and print
// the same classic "read:" line.
TEST(PlayerLocale, NumbersAreShownInTheUsersLocaleAndReadInTheClassicOne) {
    Testing::TempDir dir;
    // A German locale of our own, compiled from the system's locale sources, so the test needs no
    // locale installed system-wide.
    if (!std::filesystem::exists("/usr/share/i18n/locales/de_DE"))
        GTEST_SKIP() << "skipped: no locale sources in /usr/share/i18n/locales (Debian package locales)";
    const std::string locales = (dir / "locales").string();
    std::filesystem::create_directories(locales);
    // A name with a slash makes localedef write a locale folder at that path and leave the
    // system's locale archive alone. LOCPATH below names the parent folder.
    ProgramResult made =
        RunProgram("/usr/bin/localedef", {"-i", "de_DE", "-f", "UTF-8", locales + "/de_DE.UTF-8"});
    ASSERT_EQ(made.status, 0) << made.output;

    // N groups the digits and F does not; the digit after it is the number of decimals. 2.25 is
    // exact in binary, so 2.3 also pins that a half is rounded away from zero.
    dir.Write("config/i18nAppStrings.xml",
              "<items><item key=\"1\" value_zh=\"{0:N2}|{1:F1}|{2:N0}\"/></items>");
    dir.Write("scripts/LuaFileList.lua", "Main.lua\n");
    dir.Write("scripts/Main.lua", R"(
Main = {}
function Main.Start()
    print("shown: " .. I18N.GetStr(1, { 1234567.891, 2.25, -1234 }))
    -- What the game reads and writes itself stays in the classic locale.
    print("read: " .. tostring(tonumber("2.5") * 2) .. " " .. string.format("%.1f", 0.5))
    UnityEngine.Application.Quit()
end
)");
    const std::string pkg = (dir / "pkg").string();
    // The player needs all three parts, so each is packed and checked before the first run.
    for (const std::vector<std::string>& step : std::vector<std::vector<std::string>>{
             {"version", "--app", "1.0.0.0", "--res", "1.0.0.0", "--out", pkg + "/resources/version.json"},
             {"scripts", "--src", (dir / "scripts").string(), "--out", pkg + "/assets/res/lua.bundle"},
             {"config", "--src", (dir / "config").string(), "--out",
              pkg + "/assets/res/normal_cfg.bundle"}}) {
        ProgramResult r = RunProgram(HOLLIN_PACK, step);
        ASSERT_EQ(r.status, 0) << r.output;
    }

    struct Case {
        std::string lang;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"de_DE.UTF-8", "shown: 1.234.567,89|2,3|-1.234"},
        {"C", "shown: 1,234,567.89|2.3|-1,234"},
        {"xx_NOWHERE.UTF-8", "shown: 1,234,567.89|2.3|-1,234"},  // a locale the system lacks is "C"
    };
    for (const Case& c : cases) {
        // env sets the two variables for the player alone; the test's own locale stays as it is.
        ProgramResult r =
            RunProgram("/usr/bin/env", {"LOCPATH=" + locales, "LC_ALL=" + c.lang, HOLLIN_PLAYER, "--package",
                                        pkg, "--data", (dir / "data").string(), "--frames", "30"});
        EXPECT_EQ(r.status, 0) << c.lang << "\n" << r.output;
        EXPECT_NE(r.output.find(c.shown), std::string::npos) << c.lang << "\n" << r.output;
        // 2.5 * 2 prints as 5, and a decimal comma leaking into the formatting would give "0,5".
        EXPECT_NE(r.output.find("read: 5 0.5"), std::string::npos) << c.lang << "\n" << r.output;
    }
}

}  // namespace
