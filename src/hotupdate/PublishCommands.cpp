/*
 * Turns the arguments of two hollin-pack commands into calls to Publishing and reports the outcome
 * as text and an exit status. Both commands first collect their flags into a map, then check that
 * the required ones are present, and only after that start work, so a usage error touches no file.
 * Results go to stdout; usage text and the message of a std::exception go to stderr.
 */
#include "hotupdate/PublishCommands.h"

#include <cstdio>
#include <exception>
#include <map>
#include <optional>

#include "hotupdate/Publishing.h"

namespace {

// "--name value" pairs; nothing when a flag is unknown, repeated or lacks its value.
std::optional<std::map<std::string, std::string>> Flags(const std::vector<std::string>& args,
                                                        const std::vector<std::string>& known) {
    std::map<std::string, std::string> flags;
    // Arguments are taken in pairs, name first. The word after a name is its value whatever it
    // looks like: `--src --out x` stores "--out" under --src, then fails on the unknown x.
    for (std::size_t i = 0; i < args.size(); i += 2) {
        const std::string& name = args[i];
        bool ok = false;
        for (const auto& k : known)
            ok = ok || k == name;
        if (!ok || i + 1 >= args.size() || flags.count(name)) return std::nullopt;
        flags[name] = args[i + 1];
    }
    return flags;
}

}  // namespace

int RunPackCommand(const std::vector<std::string>& args) {
    const auto flags = Flags(args, {"--src", "--out"});
    // No arguments give an empty map rather than nothing, so the required flags are looked up as
    // well; the at calls below rely on it.
    if (!flags || !flags->count("--src") || !flags->count("--out")) {
        std::fputs("usage: hollin-pack pack --src DIR --out FILE.zip\n", stderr);
        return 2;
    }
    try {
        const std::size_t n = Publishing::BuildPack(flags->at("--src"), flags->at("--out"));
        std::printf("%s: %zu %s\n", flags->at("--out").c_str(), n, n == 1 ? "file" : "files");
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hollin-pack pack: %s\n", e.what());
        return 1;
    }
}

int RunPublishCommand(const std::vector<std::string>& args) {
    const auto flags =
        Flags(args, {"--list", "--app-version", "--res-version", "--pack", "--url", "--app-url"});
    if (!flags || !flags->count("--list") || !flags->count("--app-version") ||
        !flags->count("--res-version") || !flags->count("--pack") || !flags->count("--url")) {
        std::fputs(
            "usage: hollin-pack publish --list update_list.json --app-version A --res-version R --pack "
            "FILE.zip "
            "--url URL [--app-url URL]\n",
            stderr);
        return 2;
    }
    try {
        // Left empty when the flag is absent, which keeps an existing entry's address; an empty
        // value given with --app-url replaces it.
        std::optional<std::string> appUrl;
        if (flags->count("--app-url")) appUrl = flags->at("--app-url");
        const auto r =
            Publishing::Publish(flags->at("--list"), flags->at("--app-version"), flags->at("--res-version"),
                                flags->at("--pack"), flags->at("--url"), appUrl);
        std::printf("%s: %s pack %s for app %s (md5 %s, %d bytes)\n", flags->at("--list").c_str(),
                    r.replaced ? "replaced" : "added", flags->at("--res-version").c_str(),
                    flags->at("--app-version").c_str(), r.md5.c_str(), r.size);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hollin-pack publish: %s\n", e.what());
        return 1;
    }
}
