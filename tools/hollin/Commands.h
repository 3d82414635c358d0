#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "hollin/UpdateCommand.h"

namespace Hollin::Cli {

// A sub-command of hollin ("hollin <name> ..."); without a known command word hollin runs the player.
struct Command {
    const char* name;
    const char* usage;
    const char* summary;
    int (*run)(std::vector<std::string>& args);
};

const std::vector<Command>& AllCommands();

// hollin --package DIR [--data DIR] [--frames N | --seconds S] [--scripts DIR] [--quit-request FRAME]
int RunPlayer(std::vector<std::string>& args);
void PlayerUsage(std::FILE* to);

// hollin --test-scripts DIR [--package DIR] [--data DIR] [--scripts SRC] ...
int RunTestScripts(std::vector<std::string>& args);
void TestScriptsUsage(std::FILE* to);

// hollin api [--format markdown|luals] [--out FILE]
int RunApi(std::vector<std::string>& args);

// hollin new DIR
int RunNew(std::vector<std::string>& args);
// hollin run DIR [--server] [player flags]
int RunRun(std::vector<std::string>& args);

}  // namespace Hollin::Cli
