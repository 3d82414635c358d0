#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/Flags.h"
#include "engine/core/Errors.h"

namespace Engine {
class AssetBundle;
}

namespace Pack {

// Bad input or a failed write: one line for the person who ran the command; the program exits 2.
class PackError : public Engine::Error {
public:
    explicit PackError(const std::string& message) : Engine::Error("hollin-pack", message) {}
};

struct Command {
    const char* name;
    const char* usage;    // the arguments, as "--src DIR --out FILE.bundle"
    const char* summary;  // one line on what it does
    int (*run)(std::vector<std::string>& args);
};

// The command table, in the order the help lists them.
const std::vector<Command>& AllCommands();
// Runs the command args[0] names with the rest; answers the exit status (a PackError or a usage error
// is one line on standard error and status 2).
int Main(std::vector<std::string> args);

int RunScripts(std::vector<std::string>& args);
int RunAssets(std::vector<std::string>& args);
int RunFileList(std::vector<std::string>& args);
int RunPack(std::vector<std::string>& args);
int RunDelta(std::vector<std::string>& args);
int RunPublish(std::vector<std::string>& args);
int RunKeygen(std::vector<std::string>& args);
int RunVersion(std::vector<std::string>& args);
int RunConfig(std::vector<std::string>& args);
int RunAtlas(std::vector<std::string>& args);
int RunGame(std::vector<std::string>& args);

// The steps behind the commands, for the game command to run one after another in one process.
// Each throws PackError on bad input or a failed write.

// The list of scripts the game loads at start, as the script bundle holds it.
inline constexpr const char* kFileListName = "LuaFileList.lua";
// Whether a script's bytes (after a UTF-8 byte order mark) are a compiled chunk rather than source.
bool IsCompiledChunk(std::span<const std::uint8_t> bytes);
// The script bundle of the files under src (with `fileList` added as LuaFileList.lua when given);
// answers how many scripts it holds besides the runtime's own.
std::size_t WriteScriptBundle(const std::string& src, const std::string& out, const std::string& key,
                              const std::string* fileList);
// The asset bundle of the files under src; answers how many.
std::size_t WriteAssetBundle(const std::string& src, const std::string& out);
// A LuaFileList.lua naming the .lua files under src.
std::string FileListText(const std::string& src);
// The built-in version record's text.
std::string VersionRecordText(const std::string& app, const std::string& res);
struct ConfigCounts {
    bool written;  // false: a table had an error (printed on standard error), nothing was written
    std::size_t tables, others;
};
// The configuration bundle of src; the problems found name the tables as files under `shownAs`.
ConfigCounts WriteConfigBundle(const std::string& src, const std::string& out, const std::string& shownAs);
struct AtlasSummary {
    std::size_t sprites;
    int width, height;
};
// OUT.png and OUT.json of the PNG images under src, with the sprite table's rows when a table is given.
AtlasSummary WriteAtlas(const std::string& src, const std::string& out, int limit,
                        const std::optional<std::string>& tableFile, std::int32_t resId);

// The templates of a bundle checked as the player reads them (included ones from the same bundle),
// one line per problem ("FILE: /json/pointer: what") with the files named as under `folder`, the
// bundle's folder in the game. Answers how many templates it holds.
std::size_t CheckBundleTemplates(const Engine::AssetBundle& bundle, const std::filesystem::path& folder,
                                 std::vector<std::string>& problems);
// The tables of the game folder's config/ that its atlases add rows to ("config/sprites.xml"), from
// its game.json. Throws PackError for a game.json the game command refuses.
std::vector<std::string> AtlasTables(const std::filesystem::path& src);
// One file of a game's config/ folder (`rel`, a path under it) checked as the configuration bundle's
// tables are: `entry` is its name in the bundle (a table's name without ".xml", any other file's
// path), `lines` the problems as the packer prints them ("FILE:LINE: message", "FILE:LINE: warning:
// message", FILE being `shownAs`), `refused` whether one is an error.
struct ConfigFileReport {
    std::string entry;
    std::vector<std::string> lines;
    bool refused = false;
};
ConfigFileReport CheckConfigFile(const std::string& rel, const std::string& shownAs, const std::string& text);

// The flags of a command; anything that is not one of them is a usage error.
using Options = Hollin::Tools::Flags;

// The regular files under a folder as relative "/"-separated paths, in byte order. Throws PackError
// when the folder is missing or a name cannot become a bundle entry.
std::vector<std::string> ListFiles(const std::string& folder);
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& file);
// Makes the output's folder; throws PackError naming it when that fails.
void PrepareOutput(const std::string& file);
// Writes the text to the file --out names (its folder made first), or to standard output without
// --out. Answers whether a file was written; throws PackError when it cannot be.
bool WriteTextOutput(const Options& o, const std::string& text);
// Throws PackError unless the text is a version as the client compares them: four dot-separated
// decimal numbers that fit 32 bits, nothing around them.
void CheckVersion(const std::string& flag, const std::string& text);
// Throws PackError when a folder holds no file: an empty bundle or pack would do nothing for a client.
void CheckNotEmpty(const std::string& folder, std::size_t files);

}  // namespace Pack
