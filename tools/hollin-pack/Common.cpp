/*
 * Shared groundwork of the pack commands: finding and reading input files, preparing and writing
 * outputs, and checking versions and empty folders. Failures are thrown as PackError with the path
 * or flag concerned, so commands can call these in sequence without testing results. PrepareOutput
 * has to come before a file is opened for writing, since it creates the missing folders.
 */
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "engine/archive/Zip.h"
#include "hollin-pack/Commands.h"
#include "hotupdate/VersionMgr.h"

namespace Pack {

namespace fs = std::filesystem;

std::vector<std::string> ListFiles(const std::string& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) throw PackError("no such folder: " + folder);
    std::vector<std::string> out;
    fs::recursive_directory_iterator it(folder, fs::directory_options::follow_directory_symlink, ec);
    if (ec) throw PackError("cannot read the folder " + folder + ": " + ec.message());
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) throw PackError("cannot read the folder " + folder + ": " + ec.message());
        // Folders themselves are passed over; their contents come up as the walk goes on. Links
        // are followed, so a link to a file counts as a file.
        if (!it->is_regular_file(ec)) continue;
        std::string rel = fs::relative(it->path(), folder, ec).generic_string();
        // One unusable name stops the whole listing, so a file is not silently left out of a
        // bundle.
        if (ec || !Engine::Archive::IsSafeEntryName(rel))
            throw PackError("refused file name " + it->path().string() + ": not usable as a bundle entry");
        out.push_back(rel);
    }
    // Directory order is unspecified; sorting makes the same folder give the same entry order.
    // Bytes are compared, so "a.txt" comes before "a/b" ('.' is 0x2E, '/' is 0x2F).
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::uint8_t> ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw PackError("cannot read " + file.string());
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw PackError("cannot read " + file.string());
    return bytes;
}

void PrepareOutput(const std::string& file) {
    fs::path parent = fs::path(file).parent_path();
    std::error_code ec;
    // A bare name such as "out.zip" has no parent; ec then stays clear and the check below passes.
    if (!parent.empty()) fs::create_directories(parent, ec);
    if (ec) throw PackError("cannot create the folder " + parent.string() + ": " + ec.message());
    if (fs::is_directory(file, ec)) throw PackError("cannot write " + file + ": it is a folder");
}

bool WriteTextOutput(const Options& o, const std::string& text) {
    if (!o.Has("--out")) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return false;
    }
    const std::string out = o.Get("--out");
    PrepareOutput(out);
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file << text;
    // Flushed before the test, since a full disk may show only when the buffer is written out, and
    // the destructor would not report it.
    file.flush();
    if (!file) throw PackError("cannot write " + out);
    return true;
}

void CheckVersion(const std::string& flag, const std::string& text) {
    // The client's own check trims white space and takes any number of parts; what is written must be
    // the version itself, in the four parts every version the client compares has.
    const bool plain =
        std::all_of(text.begin(), text.end(), [](char c) { return c == '.' || (c >= '0' && c <= '9'); });
    if (!plain || std::count(text.begin(), text.end(), '.') != 3 || !VersionMgr::IsValidVersion(text))
        throw PackError(flag + " needs a version of four numbers such as 1.0.0.0, not \"" + text + "\"");
}

void CheckNotEmpty(const std::string& folder, std::size_t files) {
    if (files == 0) throw PackError(folder + " holds no files; there is nothing to pack");
}

}  // namespace Pack
