#include <algorithm>
#include <fstream>
#include <iterator>

#include "engine/archive/Zip.h"
#include "hollin-pack/Commands.h"

namespace Pack {

namespace fs = std::filesystem;

Options::Options(std::vector<std::string>& args, const std::vector<std::string>& names) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (std::find(names.begin(), names.end(), a) == names.end()) throw PackError("unknown argument " + a);
        if (i + 1 >= args.size()) throw PackError(a + " needs a value");
        m_values[a] = args[++i];
    }
    args.clear();
}

const std::string& Options::Get(const std::string& name) const {
    auto it = m_values.find(name);
    if (it == m_values.end()) throw PackError(name + " is required");
    return it->second;
}

std::string Options::GetOr(const std::string& name, const std::string& fallback) const {
    auto it = m_values.find(name);
    return it == m_values.end() ? fallback : it->second;
}

std::vector<std::string> ListFiles(const std::string& folder) {
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) throw PackError("no such folder: " + folder);
    std::vector<std::string> out;
    fs::recursive_directory_iterator it(folder, fs::directory_options::follow_directory_symlink, ec);
    if (ec) throw PackError("cannot read the folder " + folder + ": " + ec.message());
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) throw PackError("cannot read the folder " + folder + ": " + ec.message());
        if (!it->is_regular_file(ec)) continue;
        std::string rel = fs::relative(it->path(), folder, ec).generic_string();
        if (ec || !Engine::Archive::IsSafeEntryName(rel))
            throw PackError("refused file name " + it->path().string() + ": not usable as a bundle entry");
        out.push_back(rel);
    }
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
    if (!parent.empty()) fs::create_directories(parent, ec);
    if (ec) throw PackError("cannot create the folder " + parent.string() + ": " + ec.message());
    if (fs::is_directory(file, ec)) throw PackError("cannot write " + file + ": it is a folder");
}

}  // namespace Pack
