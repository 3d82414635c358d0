// hollin-pack: the game's build steps. Each command lives in its own file and has a line in the table.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "hollin-pack/Commands.h"

namespace Pack {

const std::vector<Command>& AllCommands() {
    static const std::vector<Command> commands = {
        {"scripts", "--src DIR --out FILE.bundle [--key KEY]",
         "encrypt the scripts under DIR into a script bundle", &RunScripts},
        {"assets", "--src DIR --out FILE.bundle", "pack the files under DIR into an asset bundle",
         &RunAssets},
        {"filelist", "--src DIR [--out FILE]", "print a LuaFileList.lua of the .lua files under DIR",
         &RunFileList},
        {"pack", "--src DIR --out FILE.zip", "a pack archive of the files under DIR, for the hot update",
         &RunPack},
        {"publish", "--list FILE --app-version A --res-version R --pack FILE.zip --url URL [--app-url URL]",
         "add or replace a pack in the update list", &RunPublish},
    };
    return commands;
}

}  // namespace Pack

namespace {

void Usage(std::FILE* to) {
    std::fprintf(to, "usage: hollin-pack <command> [options]\n");
    for (const Pack::Command& c : Pack::AllCommands())
        std::fprintf(to, "  %-9s %-42s %s\n", c.name, c.usage, c.summary);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "help" || args[0] == "--help" || args[0] == "-h") {
        Usage(args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    for (const Pack::Command& c : Pack::AllCommands()) {
        if (args[0] != c.name) continue;
        args.erase(args.begin());
        try {
            return c.run(args);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "hollin-pack %s: %s\n", c.name, e.what());
            return 2;
        }
    }
    std::fprintf(stderr, "hollin-pack: unknown command %s\n", args[0].c_str());
    Usage(stderr);
    return 2;
}
