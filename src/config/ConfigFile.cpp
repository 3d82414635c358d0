/*
 * Builds the log lines for a table load that fails or loses rows; the ConfigFile template calls
 * them as it goes.
 */
#include "config/ConfigFile.h"

#include <fmt/format.h>

#include "engine/core/Debug.h"
#include "runtime/GameLogger.h"

namespace ConfigFileLog {

void ReadError(const std::string& path) {
    GameLogger::LogError("Read Cfg Error, null == doc, path: " + path);
}

void InitError(const std::string& path) {
    GameLogger::LogError("Init Config File Error filePath = " + path);
}

// The loader passes the key after offering it to the table by move; a refused insert leaves the
// string untouched, so its text is still there.
void DuplicateKey(const std::string& key) {
    GameLogger::LogError(fmt::format("cfg has contains the same key,key:{0}", key));
}

// These two go to the engine's own error log, not through the game logger's switches.
void NoRows(std::string_view location) {
    // Keeps what follows the last slash: "a/b/Item" gives "Item", and a location without a slash
    // is used whole.
    const std::size_t slash = location.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? location : location.substr(slash + 1);
    Engine::Debug::LogError("Cannot find Elements item, file name = " + std::string(name));
}

void RowErrors(const std::string& errors) {
    Engine::Debug::LogError("InitFile error " + errors);
}

}  // namespace ConfigFileLog
