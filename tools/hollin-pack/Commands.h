#pragma once

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace Pack {

// Bad input or a failed write: one line for the person who ran the command; the program exits 2.
class PackError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Command {
    const char* name;
    const char* usage;    // the arguments, as "--src DIR --out FILE.bundle"
    const char* summary;  // one line on what it does
    int (*run)(std::vector<std::string>& args);
};

// The command table, in the order the help lists them.
const std::vector<Command>& AllCommands();

int RunScripts(std::vector<std::string>& args);
int RunAssets(std::vector<std::string>& args);
int RunFileList(std::vector<std::string>& args);
int RunPack(std::vector<std::string>& args);
int RunPublish(std::vector<std::string>& args);

// Options "--name value" taken out of args; anything else left over is an error.
class Options {
public:
    Options(std::vector<std::string>& args, const std::vector<std::string>& names);
    bool Has(const std::string& name) const { return m_values.count(name) != 0; }
    const std::string& Get(const std::string& name) const;  // throws PackError when missing
    std::string GetOr(const std::string& name, const std::string& fallback) const;

private:
    std::map<std::string, std::string> m_values;
};

// The regular files under a folder as relative "/"-separated paths, in byte order. Throws PackError
// when the folder is missing or a name cannot become a bundle entry.
std::vector<std::string> ListFiles(const std::string& folder);
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& file);
// Makes the output's folder; throws PackError naming it when that fails.
void PrepareOutput(const std::string& file);

}  // namespace Pack
