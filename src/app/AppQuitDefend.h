#pragma once

// The quit guard: once installed, every request to quit asks the scripts (AppQuitLogic.Defend) and is
// cancelled; the scripts quit for real with DoQuit once the player has confirmed. A game that has no
// AppQuitLogic.Defend is not guarded: its quit goes through, with a warning.
class AppQuitDefend {
public:
    static constexpr const char* kDefendFunction = "AppQuitLogic.Defend";

    // Adds DontQuit as a filter of the engine's quit requests (once).
    static void Init();
    // Calls the Lua function AppQuitLogic.Defend and answers false: the quit is cancelled. Without
    // that function: one warning line and true.
    static bool DontQuit();
    // Removes the filter, then asks the engine to quit.
    static void DoQuit();

    static bool installed();
    // Removes the filter without quitting (tests).
    static void ResetForTests();
};
