#include <cstdio>

#include "engine/archive/Zip.h"
#include "hollin-pack/Commands.h"

namespace Pack {

std::size_t WriteAssetBundle(const std::string& src, const std::string& out) {
    std::vector<std::string> files = ListFiles(src);
    CheckNotEmpty(src, files.size());
    Engine::Archive::ZipWriter w;
    for (const std::string& rel : files)
        w.Add("Assets/GameRes/" + rel, ReadBytes(std::filesystem::path(src) / rel));
    PrepareOutput(out);
    try {
        w.Save(out);
    } catch (const Engine::Archive::ArchiveError& e) {
        throw PackError(std::string("cannot write ") + e.what());
    }
    return files.size();
}

// Every file under --src becomes the asset "Assets/GameRes/<path>".
int RunAssets(std::vector<std::string>& args) {
    const Options o(args, {{"--src"}, {"--out"}});
    const std::string out = o.Get("--out");
    const std::size_t n = WriteAssetBundle(o.Get("--src"), out);
    std::printf("%s: %zu assets\n", out.c_str(), n);
    return 0;
}

}  // namespace Pack
