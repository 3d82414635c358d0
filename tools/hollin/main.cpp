// hollin: plays a game package. A first argument that is a known command word runs that command.
#include <cstdio>
#include <string>
#include <vector>

#include "hollin/Commands.h"

namespace Hollin::Cli {

const std::vector<Command>& AllCommands() {
    // Sub-commands join this table from their own files.
    static const std::vector<Command> commands = {
        {"update", "--package DIR [--data DIR] [--url BASE] [--next]", "run the hot update without its panel",
         &RunUpdate},
        {"api", "[--format markdown|luals] [--out FILE]", "write the reference of the scripts' Lua API",
         &RunApi},
        {"new", "DIR", "write a starter game folder into DIR (new or empty)", &RunNew},
        {"run", "DIR [--server] [player flags]",
         "pack a game folder when it changed and play it, scripts reloaded", &RunRun},
    };
    return commands;
}

}  // namespace Hollin::Cli

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h" || args[0] == "help")) {
        Hollin::Cli::PlayerUsage(stdout);
        return 0;
    }
    for (const std::string& a : args) {
        if (a == "--test-scripts") return Hollin::Cli::RunTestScripts(args);
    }
    if (!args.empty()) {
        for (const auto& c : Hollin::Cli::AllCommands()) {
            if (args[0] != c.name) continue;
            args.erase(args.begin());
            return c.run(args);
        }
    }
    return Hollin::Cli::RunPlayer(args);
}
