#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/core/Errors.h"

namespace Engine {

// A preference could not be stored or removed (the store cannot be opened or written).
class PlayerPrefsError : public Engine::Error {
public:
    explicit PlayerPrefsError(const std::string& message) : Engine::Error("prefs", message) {}
};

// Stored preferences: ints, floats and strings by key, in an SQLite file in the persistent data
// folder. Each Set, DeleteKey and DeleteAll is its own synchronous transaction, so it is on disk when
// the call returns and survives the process being killed right after. The store opens on first use
// and again after Close or when the persistent data folder changes. Safe to call from any thread.
//
// A key holds one kind of value; a Get of another kind gives the default. A failed write throws
// PlayerPrefsError; a failed read logs one error and gives the default, so a broken store never
// stops the game from reading its settings. Strings are kept byte for byte (NULs included).
class PlayerPrefs {
public:
    static void SetInt(std::string_view key, int value);
    static int GetInt(std::string_view key, int defaultValue = 0);
    static void SetFloat(std::string_view key, float value);
    static float GetFloat(std::string_view key, float defaultValue = 0.0f);
    static void SetString(std::string_view key, std::string_view value);
    static std::string GetString(std::string_view key, std::string_view defaultValue = "");

    static bool HasKey(std::string_view key);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();

    // Nothing is ever pending; kept for callers written against stores that buffer their writes.
    static void Save();
    static void Close();
    static std::string FilePath();
};

}  // namespace Engine
