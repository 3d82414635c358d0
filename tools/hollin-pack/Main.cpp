// The command table of hollin-pack and the dispatch to its commands.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "hollin-pack/Commands.h"

namespace Pack {

// The table is built on the first call and lives until the program ends, so the references handed
// out stay valid. Usage prints it and Main searches it, which means a new row here is all a
// command needs to be both listed and runnable. Main takes the first row whose name matches, so
// names must be unique.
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
        {"delta", "--from OLD_DIR --to NEW_DIR --out DELTA.zip [--level N]",
         "a delta pack: a patch per changed file against its old version, new files whole", &RunDelta},
        {"publish",
         "--list FILE --app-version A --res-version R --pack FILE.zip --url URL [--app-url URL] [--sign KEY]"
         " [--delta-from R0 --delta DELTA.zip --delta-url URL]",
         "add or replace a pack in the update list (and sign it)", &RunPublish},
        {"keygen", "--out NAME", "a key pair for signing update lists: NAME.key and NAME.pub", &RunKeygen},
        {"config", "--src DIR --out FILE.bundle",
         "check the XML tables under DIR and pack them into the configuration bundle", &RunConfig},
        {"atlas", "--src DIR --out NAME [--max-size N] [--table FILE.xml --res-id ID]",
         "pack the PNG images under DIR into NAME.png and its rectangles NAME.json", &RunAtlas},
        {"game", "--src DIR --out PKG [--app-version A --res-version R]",
         "check a game's folder and build its whole package in PKG", &RunGame},
        {"version", "--app A --res R [--out FILE]",
         "the package's built-in version record (resources/version.json)", &RunVersion},
    };
    return commands;
}

namespace {

// Names are padded to 9 columns and options to 42, but longer text is not cut: the options of
// "publish" simply push its summary to the right.
void Usage(std::FILE* to) {
    std::fprintf(to, "usage: hollin-pack <command> [options]\n");
    for (const Command& c : AllCommands())
        std::fprintf(to, "  %-9s %-42s %s\n", c.name, c.usage, c.summary);
}

}  // namespace

int Main(std::vector<std::string> args) {
    if (args.empty() || args[0] == "help" || args[0] == "--help" || args[0] == "-h") {
        // Help that was asked for goes to stdout with exit code 0; an empty command line is a
        // usage error, so the same text goes to stderr with 2.
        Usage(args.empty() ? stderr : stdout);
        return args.empty() ? 2 : 0;
    }
    for (const Command& c : AllCommands()) {
        if (args[0] != c.name) continue;
        // The command sees its options only: {"pack", "--src", "d"} becomes {"--src", "d"}.
        // Changing args inside the loop is harmless because both paths below return.
        args.erase(args.begin());
        try {
            return c.run(args);
        } catch (const std::exception& e) {
            // A command that catches its own failure, as RunPack does around the build, returns 1
            // and never gets here.
            std::fprintf(stderr, "hollin-pack %s: %s\n", c.name, e.what());
            return 2;
        }
    }
    std::fprintf(stderr, "hollin-pack: unknown command %s\n", args[0].c_str());
    Usage(stderr);
    return 2;
}

}  // namespace Pack
