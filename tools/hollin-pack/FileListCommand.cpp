#include "engine/lua/LuaState.h"
#include "hollin-pack/Commands.h"

namespace Pack {

std::string FileListText(const std::string& src) {
    std::string text = "-- The scripts the game loads at start, in this order.\n";
    for (const std::string& rel : ListFiles(src)) {
        if (rel.size() < 4 || rel.compare(rel.size() - 4, 4, ".lua") != 0) continue;
        if (rel == kFileListName || rel == Engine::Lua::LuaState::kBootstrapName) continue;
        text += rel + "\n";
    }
    return text;
}

// Prints (or writes to --out) a LuaFileList.lua naming every .lua file under --src in byte order,
// without the list itself and the runtime's own script.
int RunFileList(std::vector<std::string>& args) {
    const Options o(args, {{"--src"}, {"--out"}});
    WriteTextOutput(o, FileListText(o.Get("--src")));
    return 0;
}

}  // namespace Pack
