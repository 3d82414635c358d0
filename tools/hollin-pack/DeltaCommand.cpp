// hollin-pack delta: the changes from one resource version to the next as a delta pack, a patch per
// changed file against its old version, for clients that have the old one.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/archive/Zip.h"
#include "hollin-pack/Commands.h"
#include "hotupdate/DeltaPack.h"

namespace Pack {

int RunDelta(std::vector<std::string>& args) {
    const Options o(args, {{"--from"}, {"--to"}, {"--out"}, {"--level"}});
    const std::string from = o.Get("--from"), to = o.Get("--to"), out = o.Get("--out");
    const int level = static_cast<int>(o.IntOr("--level", 1, 19, 9));
    std::error_code ec;
    for (const auto& [flag, dir] : {std::pair{"--from", from}, std::pair{"--to", to}})
        if (!std::filesystem::is_directory(dir, ec))
            throw PackError(std::string(flag) + " " + dir + " is not a folder");
    DeltaPack::BuildSummary s;
    try {
        s = DeltaPack::Build(from, to, out, level);
    } catch (const std::exception& e) {
        throw PackError(e.what());
    }
    const auto size = std::filesystem::file_size(out, ec);
    std::printf(
        "%s: %zu patched, %zu whole, %zu removed, %zu unchanged; %llu bytes for %llu bytes of changed "
        "files (%.1f%%)\n",
        out.c_str(), s.patched, s.whole, s.removed, s.unchanged, static_cast<unsigned long long>(size),
        static_cast<unsigned long long>(s.newBytes),
        s.newBytes ? 100.0 * static_cast<double>(size) / static_cast<double>(s.newBytes) : 0.0);
    return 0;
}

}  // namespace Pack
