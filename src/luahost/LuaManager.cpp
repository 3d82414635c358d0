/*
 * Builds the Lua state, loads the scripts into it and tears it down again. The constructor wires
 * the state to the script reader and the logger, opens the native modules, runs the bind step and
 * closes the unsafe libraries last. InitStart then extends the search paths and walks the file
 * list, and the looper gets the state once the last entry has run. After Close the lua pointer is
 * null, which the other methods test before they touch the state.
 */
#include "luahost/LuaManager.h"

#include <utility>

#include "app/settings/AppConst.h"
#include "app/settings/LuaConst.h"
#include "engine/core/Debug.h"
#include "engine/core/Services.h"
#include "engine/core/Settings.h"
#include "engine/lua/Modules.h"
#include "luahost/LuaFileUtils.h"
#include "luahost/LuaLooper.h"
#include "luahost/PbModule.h"
#include "luahost/SprotoGameModule.h"
#include "luahost/WrapCSObj.h"
#include "runtime/GameLogger.h"
#include "runtime/WalkCoroutine.h"
#include "sproto/lua/SprotoCore_lua.h"

namespace Hollin {

namespace {

// Kept outside the manager because the constructor needs the step: SetBindStep has to run before
// the first GetInstance, and a step set later reaches only the next state. ResetForTests does not
// clear it.
LuaManager::BindStep& TheBindStep() {
    static LuaManager::BindStep step;
    return step;
}

// rfind from position 0 tests the prefix only, so "--battle/main" is skipped while "battle--old"
// is run.
bool Skipped(const std::string& entry) {
    return entry.empty() || entry.rfind("--", 0) == 0;
}

// The base reader's pattern for the per-platform script folder of the data area.
std::string ResDirPattern() {
    // A folder such as "C:\game\lua" becomes "C:/game/lua/?.lua"; the "?" is where
    // LuaFileUtils::FindFile puts the script name.
    std::string dir = LuaConst::luaResDir();
    for (char& c : dir) {
        if (c == '\\') c = '/';
    }
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir + "?.lua";
}

}  // namespace

void LuaManager::SetBindStep(BindStep step) {
    TheBindStep() = std::move(step);
}

LuaManager* LuaManager::GetInstance() {
    return &Engine::Services::Get<LuaManager>([] { return new LuaManager(); }, &LuaManager::ResetForTests);
}

LuaManager* LuaManager::IfMade() {
    return Engine::Services::Find<LuaManager>();
}

void LuaManager::ResetForTests() {
    // IfMade keeps a reset from building a state just to close it. Close comes before the drop so
    // that the looper lets go of the state first.
    if (LuaManager* made = IfMade()) made->Close();
    Engine::Services::Drop<LuaManager>();
}

LuaManager::LuaManager() : lua(std::make_unique<Engine::Lua::LuaState>()) {
    LuaFileUtils& files = LuaFileUtils::Instance();
    // The callbacks hold the reader by reference, so the LuaFileUtils instance has to outlive this
    // state.
    lua->SetReader([&files](const std::string& name) { return files.ReadFile(name); },
                   [&files](const std::string& name) { return files.FindFileError(name); });
    lua->SetPrinter([](const std::string& line) { GameLogger::Log(line); });
    lua->SetMissReporter([](const std::string& text) { GameLogger::LogWarning(text); });

    // The native modules, in their order; each registers itself the way require would. The message
    // codecs come first: the scripts encode their own messages with them.
    lua->CallOpener("pb", luaopen_pb);
    lua->CallOpener("sproto.core", luaopen_sproto_core);
    lua->CallOpener("sproto.game", luaopen_sproto_game);
    lua->CallOpener("protobuf.c", luaopen_protobuf_c);
    lua->CallOpener("lpeg", luaopen_lpeg);
    lua->CallOpener("bit32", luaopen_bit32);
    lua->CallOpener("socket.core", luaopen_socket_core);
    // Clears what the earlier openers left, so that the next module's result sits alone at index 1
    // when SetLoaded files it under its name. The same steps repeat for cjson.safe.
    lua->SetTop(0);
    lua->CallOpener("cjson", luaopen_cjson);
    lua->SetTop(1);
    lua->SetLoaded("cjson");
    lua->CallOpener("cjson.safe", luaopen_cjson_safe);
    lua->SetTop(1);
    lua->SetLoaded("cjson.safe");
    lua->SetTop(0);

    if (const BindStep& bind = TheBindStep()) bind(*lua);
    WrapCSObj::Register(*lua);
    // The scripts reach the machine only through what the shell offers, unless a development package
    // asks for Lua's whole standard library (setting "LuaUnsafeLibraries").
    if (!Engine::Settings::instance().GetBool("LuaUnsafeLibraries", false)) lua->CloseUnsafeLibraries();
}

void LuaManager::InitStart(std::function<void()> okCb) {
    if (!lua) return;
    std::vector<std::string> moved = lua->Start();
    LuaFileUtils& files = LuaFileUtils::Instance();
    for (auto& p : moved)
        files.searchPaths.push_back(std::move(p));
    // Added last, so it is tried last: FindFile stops at the first pattern that names an existing
    // file. The paths must be complete before StartMain reads the file list.
    files.searchPaths.push_back(ResDirPattern());
    Engine::Lua::LuaState* state = lua.get();
    StartMain([state, okCb = std::move(okCb)] {
        // The looper gets the state only now, so no frame call enters Lua while the list is still
        // loading, and okCb already finds the looper connected.
        LuaLooper::GetInstance()->OnInit(state);
        if (okCb) okCb();
    });
}

std::vector<std::string> LuaManager::SplitFileList(const std::string& text) {
    std::vector<std::string> entries;
    std::string current;
    for (char c : text) {
        if (c == '\r' || c == '\n') {
            entries.push_back(std::move(current));
            // A moved-from string has no specified content, so it is cleared before it is filled
            // again.
            current.clear();
        } else {
            current += c;
        }
    }
    // The text after the last line break is an entry too: "a\r\nb" gives "a", "" and "b", and an
    // empty text gives one empty entry. Skipped passes over the empty ones.
    entries.push_back(std::move(current));
    return entries;
}

void LuaManager::StartMain(std::function<void()> okCb) {
    // With the list turned off, or missing below, no script is loaded and okCb does not run.
    if (!AppConst::UseFileList) return;
    std::optional<std::string> text = LuaFileUtils::Instance().ReadStringFromFile(AppConst::LuaFileListName);
    if (!text) {
        Engine::Debug::LogError("LuaManager StartMian Load filelist file not Exist ");
        return;
    }
    // Shared, so that copies of the walking callback use one list instead of copying every entry.
    auto entries = std::make_shared<std::vector<std::string>>(SplitFileList(*text));
    const int count = static_cast<int>(entries->size());
    WalkCoroutine::DoWalk(0.03f, 10, [this, entries, count, okCb = std::move(okCb)](int index) {
        if (index < count) {
            const std::string& entry = (*entries)[static_cast<std::size_t>(index)];
            if (!Skipped(entry)) DoFile(entry);
            return true;
        }
        // With three entries, indexes 0 to 2 run scripts and index 3 calls okCb; false then tells
        // the walk to end.
        if (index == count && okCb) okCb();
        return false;
    });
}

std::optional<Engine::Lua::LuaFunction> LuaManager::GetLuaFunc(const std::string& funcName) {
    return GetFunction(funcName, true);
}

std::optional<Engine::Lua::LuaFunction> LuaManager::GetFunction(const std::string& funcName, bool beLogMiss) {
    if (!lua) return std::nullopt;
    return lua->GetFunction(funcName, beLogMiss);
}

Engine::Lua::LuaTable LuaManager::CreateLuaTable(int narr, int nec) {
    if (!lua) return {};
    return lua->CreateTable(narr, nec);
}

Engine::Lua::LuaTable LuaManager::CheckLuaTable(int stackPos) {
    if (!lua) return {};
    return lua->CheckTable(stackPos);
}

std::vector<Engine::Lua::Value> LuaManager::DoFile(const std::string& filename) {
    // An empty result would look like a script that returned nothing, so a closed state throws
    // here, unlike in the getters above.
    if (!lua) throw Engine::Lua::LuaException("the Lua state is closed");
    return lua->DoFile(filename);
}

std::string LuaManager::GetLuaFunDebugStr() {
    return lua ? lua->Traceback() : std::string();
}

void LuaManager::LuaGC() {
    if (lua) lua->FullGC();
}

void LuaManager::ReloadLuaFiles(const std::vector<std::string>& luafilenames) {
    for (const std::string& name : luafilenames) {
        if (Skipped(name)) continue;
        DoFile(name);
        GameLogger::LogGreen("Reload: " + name);
    }
}

void LuaManager::Close() {
    if (!lua) return;
    LuaLooper* looper = LuaLooper::GetInstance();
    // The looper is detached before the state is disposed, or its next frame call would use a dead
    // pointer. A looper that holds another state is left alone.
    if (looper->luaState == lua.get()) looper->Destroy();
    lua->Dispose();
    lua.reset();
}

}  // namespace Hollin
