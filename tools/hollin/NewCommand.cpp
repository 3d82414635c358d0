// hollin new DIR: writes a starter game folder that hollin-pack game packs and the player runs, with its
// own script tests. The text files are built into the program; the click sound is computed here.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "hollin-tonegen/ToneGen.h"
#include "hollin/Commands.h"

namespace Hollin::Cli {

namespace detail {
// The table is defined elsewhere in this namespace and only declared here. Each pair is a path
// relative to DIR and the text written there, so a file joins the starter game by joining the
// table.
extern const std::vector<std::pair<std::string_view, std::string_view>> kStarterFiles;
}

namespace {

namespace fs = std::filesystem;

constexpr const char* kSound = "bundles/audio/Audio/Click.wav";

// The result is the exit status for a bad command line, so a caller can write "return Usage(...)"
// in one step. Failures while writing give 1 instead.
int Usage(const std::string& why) {
    std::fprintf(stderr, "hollin new: %s\nusage: hollin new DIR\n", why.c_str());
    return 2;
}

// The folder beside this program, where hollin-pack lives too; empty when it cannot be told.
fs::path ProgramFolder() {
    std::error_code ec;
    // On Linux this link names the running executable, so the answer depends neither on the
    // current folder nor on PATH.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : self.parent_path();
}

// Missing parent folders are made first, so the table needs no entries for folders. Any failure is
// thrown, and RunNew turns it into one message.
void WriteText(const fs::path& file, std::string_view text) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    if (ec)
        throw std::runtime_error(
            fmt::format("cannot make {}: {}", file.parent_path().string(), ec.message()));
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing before the check flushes the buffer, so a full disk that shows up only in the last
    // write still counts as a failure.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

}  // namespace

int RunNew(std::vector<std::string>& args) {
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::printf("usage: hollin new DIR\nWrites a starter game into DIR (a new or empty folder).\n");
        return 0;
    }
    if (args.size() != 1) return Usage(args.empty() ? "name the folder to write" : "takes one folder");
    if (args[0].empty() || args[0][0] == '-') return Usage("unknown flag " + args[0]);

    std::string name = args[0];
    // "game//" becomes "game", so the package name below is "game-pkg" and not "game//-pkg". The
    // size test keeps "/" itself from becoming empty.
    while (name.size() > 1 && name.back() == '/')
        name.pop_back();
    const fs::path dir(name);
    std::error_code ec;
    const auto status = fs::status(dir, ec);
    if (fs::exists(status)) {
        if (!fs::is_directory(status)) {
            std::fprintf(stderr, "hollin new: %s exists and is not a folder: nothing written\n",
                         name.c_str());
            return 2;
        }
        // An unreadable folder sets ec and is refused like a full one, so nothing is written over
        // files that could not be seen.
        if (!fs::is_empty(dir, ec) || ec) {
            std::fprintf(stderr, "hollin new: %s exists and is not empty: nothing written\n", name.c_str());
            return 2;
        }
    }

    // The files are written one by one and nothing is rolled back: after a failure those already
    // reported stay, and the next attempt finds a folder that is not empty.
    try {
        for (const auto& [path, text] : detail::kStarterFiles) {
            WriteText(dir / path, text);
            std::printf("wrote %s\n", (dir / path).generic_string().c_str());
        }
        const fs::path sound = dir / kSound;
        fs::create_directories(sound.parent_path(), ec);
        if (ec)
            throw std::runtime_error(
                fmt::format("cannot make {}: {}", sound.parent_path().string(), ec.message()));
        Hollin::Tools::ToneGen::WriteChime(sound.string());
        std::printf("wrote %s\n", sound.generic_string().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hollin new: %s\n", e.what());
        return 1;
    }

    const fs::path bin = ProgramFolder();
    // With no known program folder the bare name is printed, which leaves the shell to find it on
    // PATH.
    const std::string pack = (bin.empty() ? fs::path("hollin-pack") : bin / "hollin-pack").string();
    const std::string player = (bin.empty() ? fs::path("hollin") : bin / "hollin").string();
    const std::string pkg = name + "-pkg";
    std::printf("pack and run it:\n  %s game --src %s --out %s\n  %s --package %s --frames 120\n",
                pack.c_str(), name.c_str(), pkg.c_str(), player.c_str(), pkg.c_str());
    std::fflush(stdout);
    return 0;
}

}  // namespace Hollin::Cli
