// hollin-pack game: a game's source folder built into its package in one call, with the checks a
// client would otherwise make only when it meets the fault on a device.
//
// The folder:  scripts/ (Main.lua; LuaFileList.lua, written when absent)   config/ (tables)
//              bundles/<name>/ (one asset bundle each)   resources/ (built-in files, the first scene)
//              settings.json   game.json (optional: name, versions, atlases, the schemas' dialect)
//              proto/ (the schemas, each a module of the scripts; answers.json for the development
//              server, not packed)   tests/ and update/ (not packed)
//
// The package is built in a folder beside --out and moved into place only when every step passed,
// so a refused build leaves an existing package as it was.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "DevAnswers.h"
#include "SprotoJson.h"
#include "app/FirstScene.h"
#include "engine/archive/Zip.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/Template.h"
#include "engine/audio/Audio.h"
#include "engine/lua/LuaApi.h"
#include "engine/lua/LuaState.h"
#include "hollin-pack/Commands.h"
#include "luahost/AESEncrypt.h"
#include "sproto/SpTypeManager.h"

namespace Pack {

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kDefaultVersion = "1.0.0.0";
constexpr const char* kManifestName = "game.json";

struct Atlas {
    std::string src;    // a folder of PNG images, relative to the game folder
    std::string out;    // bundles/<bundle>/<path inside it>, without ".png"
    std::string table;  // config/<table file>; empty without a sprite table
    std::int32_t resId = 0;
    int maxSize = 2048;
    std::string bundle() const {
        const std::string rest = out.substr(std::string("bundles/").size());
        return rest.substr(0, rest.find('/'));
    }
};

struct Manifest {
    std::string name;
    std::optional<std::string> appVersion, resVersion;
    std::vector<Atlas> atlases;
    bool protoExtended = false;  // the schemas of proto/ in the extended dialect
};

std::string Shown(const fs::path& p) {
    return p.generic_string();
}

// A path inside the game folder under `top` ("bundles/", "config/"), one level or more below it.
void CheckPlace(const std::string& where, const std::string& value, const std::string& top) {
    if (!Engine::Archive::IsSafeEntryName(value) || (!top.empty() && value.rfind(top, 0) != 0) ||
        value.size() <= top.size())
        throw PackError(where + ": \"" + value + "\" is not a path inside the game folder" +
                        (top.empty() ? "" : " under " + top));
}

std::string StringMember(const json& object, const std::string& key, const std::string& where) {
    const auto it = object.find(key);
    if (it == object.end()) throw PackError(where + ": \"" + key + "\" is missing");
    if (!it->is_string()) throw PackError(where + "/" + key + ": expected a string, got " + it->type_name());
    return it->get<std::string>();
}

void OnlyKeys(const json& object, const std::vector<std::string>& known, const std::string& where) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (std::find(known.begin(), known.end(), it.key()) != known.end()) continue;
        std::string list;
        for (const std::string& k : known)
            list += (list.empty() ? "" : ", ") + k;
        throw PackError(where + ": unknown key \"" + it.key() + "\" (known: " + list + ")");
    }
}

Manifest ReadManifest(const fs::path& src) {
    Manifest m;
    m.name = src.filename().empty() ? src.parent_path().filename().string() : src.filename().string();
    const fs::path file = src / kManifestName;
    std::error_code ec;
    if (!fs::exists(file, ec)) return m;
    const std::string where = Shown(file);
    const std::vector<std::uint8_t> bytes = ReadBytes(file);
    json doc;
    try {
        doc = json::parse(bytes.begin(), bytes.end());
    } catch (const json::exception& e) {
        throw PackError(where + ": not JSON: " + e.what());
    }
    if (!doc.is_object()) throw PackError(where + ": expected an object, got " + doc.type_name());
    OnlyKeys(doc, {"name", "appVersion", "resVersion", "atlases", "protoDialect"}, where);
    if (doc.contains("protoDialect")) {
        const std::string dialect = StringMember(doc, "protoDialect", where);
        if (dialect != "base" && dialect != "extended")
            throw PackError(where + "/protoDialect: expected \"base\" or \"extended\", got \"" + dialect +
                            "\"");
        m.protoExtended = dialect == "extended";
    }
    if (doc.contains("name")) m.name = StringMember(doc, "name", where);
    if (doc.contains("appVersion")) m.appVersion = StringMember(doc, "appVersion", where);
    if (doc.contains("resVersion")) m.resVersion = StringMember(doc, "resVersion", where);
    if (auto it = doc.find("atlases"); it != doc.end()) {
        if (!it->is_array()) throw PackError(where + "/atlases: expected an array, got " + it->type_name());
        for (std::size_t i = 0; i < it->size(); ++i) {
            const json& a = (*it)[i];
            const std::string at = where + "/atlases/" + std::to_string(i);
            if (!a.is_object()) throw PackError(at + ": expected an object, got " + a.type_name());
            OnlyKeys(a, {"src", "out", "table", "resId", "maxSize"}, at);
            Atlas atlas;
            atlas.src = StringMember(a, "src", at);
            atlas.out = StringMember(a, "out", at);
            CheckPlace(at + "/src", atlas.src, "");
            CheckPlace(at + "/out", atlas.out, "bundles/");
            if (atlas.out.find('/', std::string("bundles/").size()) == std::string::npos)
                throw PackError(at + "/out: \"" + atlas.out +
                                "\" names no file inside a bundle (bundles/<bundle>/<path>)");
            if (a.contains("table") != a.contains("resId"))
                throw PackError(at +
                                ": \"table\" and \"resId\" go together: the rows name the atlas's "
                                "resource id");
            if (a.contains("table")) {
                atlas.table = StringMember(a, "table", at);
                CheckPlace(at + "/table", atlas.table, "config/");
                const json& id = a["resId"];
                if (!id.is_number_integer() || id.get<long long>() < INT32_MIN ||
                    id.get<long long>() > INT32_MAX)
                    throw PackError(at + "/resId: expected a whole number that fits 32 bits, got " +
                                    id.dump());
                atlas.resId = static_cast<std::int32_t>(id.get<long long>());
            }
            if (auto size = a.find("maxSize"); size != a.end()) {
                if (!size->is_number_integer() || size->get<long long>() < 16 ||
                    size->get<long long>() > 8192)
                    throw PackError(at + "/maxSize: expected a whole number from 16 to 8192, got " +
                                    size->dump());
                atlas.maxSize = static_cast<int>(size->get<long long>());
            }
            m.atlases.push_back(std::move(atlas));
        }
    }
    return m;
}

bool IsFolder(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

bool EndsWith(const std::string& s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Every .lua file compiled once as the shell compiles it (source only, a byte order mark skipped),
// and every entry of the load list present. Answers the number of scripts; problems go to `problems`.
std::size_t CheckScripts(const fs::path& dir, std::vector<std::string>& problems) {
    std::size_t count = 0;
    std::unique_ptr<lua_State, void (*)(lua_State*)> L(luaL_newstate(), &lua_close);
    if (!L) throw PackError("cannot make a Lua state to compile the scripts");
    const std::vector<std::string> files = ListFiles(dir.string());
    for (const std::string& rel : files) {
        // The load list is named like a script but is a list of names.
        if (!EndsWith(rel, ".lua") || rel == kFileListName) continue;
        ++count;
        const std::string file = Shown(dir / rel);
        std::vector<std::uint8_t> bytes = ReadBytes(dir / rel);
        if (IsCompiledChunk(bytes)) {
            problems.push_back(file + ": a precompiled chunk; scripts are packed as Lua source");
            continue;
        }
        std::size_t skip =
            bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
        const std::string chunk = "@" + file;
        if (luaL_loadbuffer(L.get(), reinterpret_cast<const char*>(bytes.data()) + skip, bytes.size() - skip,
                            chunk.c_str()) != 0) {
            std::size_t n = 0;
            const char* text = lua_tolstring(L.get(), -1, &n);
            problems.push_back(text ? std::string(text, n) : file + ": cannot be compiled");
        }
        lua_settop(L.get(), 0);
    }
    if (std::find(files.begin(), files.end(), kFileListName) != files.end()) {
        // The start-up reads the list a line at a time and runs every line that is not empty or a
        // comment: a name without its file stops the game there.
        const std::vector<std::uint8_t> bytes = ReadBytes(dir / kFileListName);
        std::size_t line = 1;
        std::string entry;
        const auto finish = [&] {
            if (!entry.empty() && entry.rfind("--", 0) != 0 &&
                std::find(files.begin(), files.end(), entry) == files.end())
                problems.push_back(Shown(dir / kFileListName) + ":" + std::to_string(line) + ": \"" + entry +
                                   "\" is not a file under " + Shown(dir) +
                                   "; the start-up fails to load it");
            entry.clear();
        };
        // Every CR and every LF ends an entry, as the start-up splits the list.
        for (const std::uint8_t c : bytes) {
            if (c == '\r' || c == '\n') {
                finish();
                if (c == '\n') ++line;
            } else {
                entry += static_cast<char>(c);
            }
        }
        finish();
    }
    return count;
}

// The message of a refused template as "FILE: /json/pointer: what", from the loader's
// 'Template "NAME" at /pointer: what' (or 'Template "NAME": what' for the document as a whole).
std::string TemplateProblem(const std::string& file, const std::string& name, const std::string& message) {
    const std::string head = "Template \"" + name + "\"";
    if (message.rfind(head, 0) != 0) return file + ": " + message;
    std::string rest = message.substr(head.size());
    if (rest.rfind(" at ", 0) == 0) return file + ": " + rest.substr(4);
    if (rest.rfind(": ", 0) == 0) return file + rest;
    return file + ":" + rest;
}

void CheckTemplate(const std::string& file, const std::string& name, std::string_view text,
                   const Engine::TemplateSource& source, std::vector<std::string>& problems) {
    try {
        (void)Engine::Template::Parse(text, name, {}, source);
    } catch (const Engine::TemplateError& e) {
        problems.push_back(TemplateProblem(file, name, e.what()));
    }
}

// A built-in resource by name as the player finds it under resources/: the file of that name, or
// the first (in name order) whose name without its extension is that name.
std::shared_ptr<const Engine::Asset> FindResource(const fs::path& folder, std::string_view path) {
    if (!Engine::Archive::IsSafeEntryName(path)) return nullptr;
    const fs::path wanted = folder / fs::path(std::string(path));
    std::error_code ec;
    std::vector<fs::path> candidates;
    for (const auto& entry : fs::directory_iterator(wanted.parent_path(), ec)) {
        if (!entry.is_regular_file(ec)) continue;
        const fs::path& p = entry.path();
        if (p.filename() == wanted.filename() || p.stem() == wanted.filename()) candidates.push_back(p);
    }
    if (candidates.empty()) return nullptr;
    std::sort(candidates.begin(), candidates.end());
    return std::make_shared<Engine::TextAsset>(std::string(path), ReadBytes(candidates.front()));
}

std::size_t CheckResourceTemplates(const fs::path& folder, std::vector<std::string>& problems) {
    std::size_t count = 0;
    const Engine::TemplateSource source = [&folder](std::string_view name) {
        return FindResource(folder, name);
    };
    for (const std::string& rel : ListFiles(folder.string())) {
        if (!EndsWith(rel, ".prefab")) continue;
        ++count;
        const std::vector<std::uint8_t> bytes = ReadBytes(folder / rel);
        CheckTemplate(Shown(folder / rel), rel.substr(0, rel.size() - 7),
                      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), source,
                      problems);
    }
    return count;
}

}  // namespace

std::vector<std::string> AtlasTables(const fs::path& src) {
    std::vector<std::string> tables;
    for (const Atlas& a : ReadManifest(src).atlases) {
        if (!a.table.empty()) tables.push_back(a.table);
    }
    return tables;
}

std::size_t CheckBundleTemplates(const Engine::AssetBundle& bundle, const fs::path& folder,
                                 std::vector<std::string>& problems) {
    std::size_t count = 0;
    const Engine::TemplateSource source =
        [&bundle](std::string_view name) -> std::shared_ptr<const Engine::Asset> {
        return EndsWith(std::string(name), ".prefab") ? bundle.LoadAsset(name) : nullptr;
    };
    constexpr std::string_view kPrefix = "Assets/GameRes/";
    for (const auto& entry : bundle.entries()) {
        if (entry.isDirectory || !EndsWith(entry.name, ".prefab")) continue;
        ++count;
        const auto asset = bundle.LoadAsset(entry.name);
        const std::string rel =
            entry.name.rfind(kPrefix, 0) == 0 ? entry.name.substr(kPrefix.size()) : entry.name;
        if (!asset) {
            problems.push_back(Shown(folder / rel) + ": cannot be read back from " + bundle.path());
            continue;
        }
        CheckTemplate(Shown(folder / rel), asset->name(), asset->text(), source, problems);
    }
    return count;
}

namespace {
// A schema of proto/, packed as the module the scripts require by `module`.
struct Schema {
    std::string module;  // "proto/NAME"
    std::string text;
};

constexpr const char* kAnswersName = "answers.json";

bool IsSchemaName(const std::string& name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '_' || c == '-';
    });
}

// The schemas of proto/, each parsed as the scripts' codec parses it (the grammar's skipped text
// printed as the sproto tool prints it), and answers.json checked as the development server checks
// it, against the client-to-server schema: proto/c2s.sproto, or the folder's only schema.
std::vector<Schema> CheckProto(const fs::path& folder, const fs::path& scripts, bool extended,
                               std::vector<std::string>& problems) {
    std::vector<Schema> schemas;
    std::map<std::string, std::shared_ptr<SpTypeManager>> parsed;  // by name, the ones that parse
    std::vector<std::string> names;                                // of every proto/NAME.sproto
    bool hasAnswers = false;
    for (const std::string& rel : ListFiles(folder.string())) {
        const std::string shown = Shown(folder / rel);
        if (rel == kAnswersName) {
            hasAnswers = true;
            continue;
        }
        if (!EndsWith(rel, ".sproto") || rel.find('/') != std::string::npos) {
            std::fprintf(
                stderr,
                "hollin-pack: warning: %s is neither a schema (proto/NAME.sproto) nor %s; not packed\n",
                shown.c_str(), kAnswersName);
            continue;
        }
        const std::string name = rel.substr(0, rel.size() - 7);
        names.push_back(name);
        if (!IsSchemaName(name)) {
            problems.push_back(
                shown +
                ": a schema's name is letters, digits, '_' and '-' only (the scripts require it "
                "as proto/NAME)");
            continue;
        }
        const std::string module = "proto/" + name;
        // The script reader tries "<module>" before "<module>.lua": a script of either name would be
        // hidden behind the schema.
        for (const std::string& script : {module + ".lua", module}) {
            if (fs::exists(scripts / script))
                problems.push_back(Shown(scripts / script) + ": the module " + module + " is the schema " +
                                   shown + "; rename the script or the schema");
        }
        const std::vector<std::uint8_t> bytes = ReadBytes(folder / rel);
        std::string text(bytes.begin(), bytes.end());
        try {
            parsed[name] = SprotoJson::ParseSchema(
                text, shown, extended, [&shown](std::size_t line, const std::string& p) {
                    std::fprintf(stderr, "%s\n", SprotoJson::WarningLine(shown, line, p).c_str());
                });
        } catch (const SprotoJson::Error& e) {
            problems.push_back(e.what());
            continue;
        }
        schemas.push_back({module, std::move(text)});
    }
    if (!hasAnswers) return schemas;
    const std::string answers = Shown(folder / kAnswersName);
    const bool hasC2s = std::find(names.begin(), names.end(), "c2s") != names.end();
    const std::string against = hasC2s ? "c2s" : names.size() == 1 ? names.front() : "";
    if (against.empty()) {
        problems.push_back(answers +
                           ": the answers are checked against proto/c2s.sproto, the client-to-server "
                           "schema (or the folder's only schema); there is none");
        return schemas;
    }
    // A schema that does not parse has its own problem already.
    if (!parsed.count(against)) return schemas;
    SpTypeManager& schema = *parsed[against];
    if (!schema.GetType("package")) {
        problems.push_back(Shown(folder / (against + ".sproto")) +
                           ": no .package type; the development server reads every request's header with it");
        return schemas;
    }
    const std::vector<std::uint8_t> bytes = ReadBytes(folder / kAnswersName);
    for (std::string& p :
         DevAnswers::Check(schema, std::string(bytes.begin(), bytes.end()), answers, extended))
        problems.push_back(std::move(p));
    return schemas;
}

// A Lua chunk answering the text: a quoted string, every byte that is not printable ASCII escaped
// (bytes from 128 up stay as they are, Lua strings hold any byte).
std::string ModuleSource(const std::string& text) {
    std::string out = "-- Made by hollin-pack game from the game's schema.\nreturn \"";
    out.reserve(text.size() + text.size() / 8 + 64);
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\\' || c == '"') {
            out += '\\';
            out += ch;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 32 || c == 127) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\%03u", c);
            out += escaped;
        } else {
            out += ch;
        }
    }
    return out + "\"\n";
}

void WriteBytes(const fs::path& file, const void* data, std::size_t size) {
    PrepareOutput(file.string());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.flush();
    if (!out) throw PackError("cannot write " + file.string());
}

std::size_t CopyTree(const fs::path& from, const fs::path& to) {
    const std::vector<std::string> files = ListFiles(from.string());
    for (const std::string& rel : files) {
        const std::vector<std::uint8_t> bytes = ReadBytes(from / rel);
        WriteBytes(to / rel, bytes.data(), bytes.size());
    }
    return files.size();
}

// One line of progress, out before anything that follows on standard error.
template <class... A>
void Progress(const char* format, A... args) {
    std::printf(format, args...);
    std::fflush(stdout);
}

void Refuse(const std::vector<std::string>& problems, const std::string& step) {
    if (problems.empty()) return;
    for (const std::string& p : problems)
        std::fprintf(stderr, "%s\n", p.c_str());
    throw PackError(step + ": " + std::to_string(problems.size()) +
                    (problems.size() == 1 ? " problem" : " problems") + "; the package was not written");
}

// A folder beside the package, removed with what it holds unless released.
class Staging {
public:
    explicit Staging(const fs::path& out) {
        const fs::path parent = out.parent_path().empty() ? fs::path(".") : out.parent_path();
        std::error_code ec;
        fs::create_directories(parent, ec);
        if (ec) throw PackError("cannot create the folder " + Shown(parent) + ": " + ec.message());
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const fs::path p =
                parent / ("." + out.filename().string() + ".building-" + std::to_string(random() % 1000000));
            if (fs::create_directory(p, ec)) {
                m_path = p;
                return;
            }
            if (ec) throw PackError("cannot create a folder beside " + Shown(out) + ": " + ec.message());
        }
        throw PackError("cannot create a folder beside " + Shown(out));
    }
    ~Staging() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

// An existing --out is replaced only when it is a package (or an empty folder): never a folder of
// something else given by mistake.
void CheckReplaceable(const fs::path& out) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(out, ec))) return;
    if (!fs::is_directory(fs::symlink_status(out, ec)))
        throw PackError("--out " + Shown(out) + " exists and is not a folder; it is left as it is");
    if (fs::is_empty(out, ec) || fs::is_regular_file(out / "resources" / "version.json", ec)) return;
    throw PackError("--out " + Shown(out) +
                    " is a folder but not a package (no resources/version.json); it is left as it is");
}

// Puts the built package at `out`, the old one (if any) swapped out in one step where the file system
// can, and left in the staging folder to be removed with it.
void MoveIntoPlace(const fs::path& built, const fs::path& out, const fs::path& staging) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(out, ec))) {
        fs::rename(built, out, ec);
        if (ec) throw PackError("cannot move the package to " + Shown(out) + ": " + ec.message());
        return;
    }
    if (renameat2(AT_FDCWD, built.c_str(), AT_FDCWD, out.c_str(), RENAME_EXCHANGE) == 0) return;
    const fs::path old = staging / "old";
    fs::rename(out, old, ec);
    if (ec) throw PackError("cannot move the old package " + Shown(out) + " aside: " + ec.message());
    fs::rename(built, out, ec);
    if (ec) {
        std::error_code back;
        fs::rename(old, out, back);
        throw PackError("cannot move the package to " + Shown(out) + ": " + ec.message());
    }
}

bool Inside(const fs::path& child, const fs::path& parent) {
    std::error_code ec;
    const fs::path c = fs::weakly_canonical(fs::absolute(child, ec), ec);
    const fs::path p = fs::weakly_canonical(fs::absolute(parent, ec), ec);
    auto [pi, ci] = std::mismatch(p.begin(), p.end(), c.begin(), c.end());
    (void)ci;
    return pi == p.end();
}

}  // namespace

int RunGame(std::vector<std::string>& args) {
    const Options o(args, {{"--src"}, {"--out"}, {"--app-version"}, {"--res-version"}});
    const fs::path src = fs::path(o.Get("--src")).lexically_normal();
    fs::path out = fs::path(o.Get("--out")).lexically_normal();
    if (out.filename().empty()) out = out.parent_path();
    if (out.empty() || out == "." || out == ".." || out.filename() == "..")
        throw PackError("--out needs the package's folder, not " + o.Get("--out"));
    if (!IsFolder(src)) throw PackError("no such folder: " + o.Get("--src"));
    if (Inside(out, src) || Inside(src, out))
        throw PackError("--out " + Shown(out) + " and the game folder " + Shown(src) +
                        " must not hold each other");
    const Manifest manifest = ReadManifest(src);
    const std::string app =
        o.Has("--app-version") ? o.Get("--app-version") : manifest.appVersion.value_or(kDefaultVersion);
    const std::string res =
        o.Has("--res-version") ? o.Get("--res-version") : manifest.resVersion.value_or(kDefaultVersion);
    CheckVersion(o.Has("--app-version") ? "--app-version" : Shown(src / kManifestName) + ": appVersion", app);
    CheckVersion(o.Has("--res-version") ? "--res-version" : Shown(src / kManifestName) + ": resVersion", res);
    CheckReplaceable(out);

    const fs::path scripts = src / "scripts";
    if (!fs::is_regular_file(scripts / "Main.lua"))
        throw PackError(Shown(scripts / "Main.lua") + " is missing: the game starts from it");
    if (fs::exists(src / "resources" / "version.json"))
        throw PackError(Shown(src / "resources" / "version.json") +
                        ": the version record is written from the versions; remove this file");
    Progress("game %s from %s: app %s, res %s\n", manifest.name.c_str(), Shown(src).c_str(), app.c_str(),
             res.c_str());

    std::vector<std::string> problems;
    const bool listGiven = fs::exists(scripts / kFileListName);
    const std::size_t compiled = CheckScripts(scripts, problems);
    Refuse(problems, "scripts");
    Progress("scripts: %zu compiled%s\n", compiled, listGiven ? "" : ", LuaFileList.lua written");

    std::vector<Schema> schemas;
    const bool hasProto = IsFolder(src / "proto");
    if (hasProto) {
        schemas = CheckProto(src / "proto", scripts, manifest.protoExtended, problems);
        Refuse(problems, "proto");
        Progress("proto: %zu %s checked%s\n", schemas.size(), schemas.size() == 1 ? "schema" : "schemas",
                 fs::exists(src / "proto" / kAnswersName) ? ", answers.json checked (not packed)" : "");
    }

    std::optional<std::string> settings;
    if (fs::exists(src / "settings.json")) {
        const std::vector<std::uint8_t> bytes = ReadBytes(src / "settings.json");
        try {
            if (!json::parse(bytes.begin(), bytes.end()).is_object())
                throw PackError(Shown(src / "settings.json") + ": the settings are one JSON object");
        } catch (const json::exception& e) {
            throw PackError(Shown(src / "settings.json") + ": not JSON: " + e.what());
        }
        settings.emplace(bytes.begin(), bytes.end());
    }

    Staging staging(out);
    const fs::path pkg = staging.path() / "package", work = staging.path() / "work";
    const fs::path assets = pkg / "assets" / "res";

    // Atlases are drawn into copies of their bundle's folder and the sprite table, so the game folder
    // stays as it is.
    std::set<std::string> copiedBundles;
    const bool hasConfig = IsFolder(src / "config");
    if (hasConfig) CopyTree(src / "config", work / "config");
    for (const Atlas& a : manifest.atlases) {
        const std::string bundle = a.bundle();
        if (copiedBundles.insert(bundle).second && IsFolder(src / "bundles" / bundle))
            CopyTree(src / "bundles" / bundle, work / "bundles" / bundle);
        std::optional<std::string> table;
        if (!a.table.empty()) table = (work / a.table).string();
        AtlasSummary n{};
        try {
            n = WriteAtlas((src / a.src).string(), (work / a.out).string(), a.maxSize, table, a.resId);
        } catch (const PackError& e) {
            // The copies are where the game folder's files would be: name those.
            std::string message = e.what();
            const std::string from = work.string(), to = src.string();
            for (std::size_t at = 0; (at = message.find(from, at)) != std::string::npos; at += to.size())
                message.replace(at, from.size(), to);
            throw PackError("atlas " + a.out + ": " + message);
        }
        Progress("atlas %s: %zu sprites on a %dx%d page%s\n", a.out.c_str(), n.sprites, n.width, n.height,
                 table ? (", rows in " + a.table + " for " + std::to_string(a.resId)).c_str() : "");
    }

    if (hasConfig || fs::exists(work / "config")) {
        const ConfigCounts n = WriteConfigBundle(
            (work / "config").string(), (assets / "normal_cfg.bundle").string(), Shown(src / "config"));
        if (!n.written) throw PackError("config: the tables have errors; the package was not written");
        Progress("normal_cfg.bundle: %zu tables, %zu other files\n", n.tables, n.others);
    }

    const std::string fileList = listGiven ? std::string() : FileListText(scripts.string());
    // The schemas' modules join a copy of the scripts (they are not in the load list: the scripts
    // require them).
    fs::path packedScripts = scripts;
    if (hasProto) {
        packedScripts = work / "scripts";
        CopyTree(scripts, packedScripts);
        for (const Schema& schema : schemas) {
            const std::string source = ModuleSource(schema.text);
            WriteBytes(packedScripts / schema.module, source.data(), source.size());
        }
    }
    const std::size_t packed = WriteScriptBundle(packedScripts.string(), (assets / "lua.bundle").string(),
                                                 AESEncrypt::kDefaultKey, listGiven ? nullptr : &fileList);
    Progress("lua.bundle: %zu scripts%s and the runtime's own\n", packed - schemas.size(),
             schemas.empty()
                 ? ""
                 : (", " + std::to_string(schemas.size()) + (schemas.size() == 1 ? " schema" : " schemas"))
                       .c_str());

    // The templates are read with the component tables the player has.
    FirstScene::RegisterComponents();
    Engine::Audio::RegisterComponents();

    std::map<std::string, fs::path> bundles;  // name -> the folder it is packed from
    if (IsFolder(src / "bundles")) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(src / "bundles", ec)) {
            if (entry.is_directory(ec)) bundles[entry.path().filename().string()] = entry.path();
        }
    }
    for (const std::string& name : copiedBundles)
        bundles[name] = work / "bundles" / name;
    std::size_t templates = 0;
    for (const auto& [name, folder] : bundles) {
        const std::string file = (assets / (name + ".bundle")).string();
        const std::size_t n = WriteAssetBundle(folder.string(), file);
        Progress("%s.bundle: %zu assets\n", name.c_str(), n);
        templates += CheckBundleTemplates(*Engine::AssetBundle::Open(file), src / "bundles" / name, problems);
    }
    if (IsFolder(src / "resources")) {
        templates += CheckResourceTemplates(src / "resources", problems);
        const std::size_t n = CopyTree(src / "resources", pkg / "resources");
        Progress("resources: %zu files\n", n);
    }
    Refuse(problems, "templates");
    Progress("templates: %zu checked\n", templates);

    const std::string record = VersionRecordText(app, res);
    WriteBytes(pkg / "resources" / "version.json", record.data(), record.size());
    if (settings) WriteBytes(pkg / "settings.json", settings->data(), settings->size());
    MoveIntoPlace(pkg, out, staging.path());
    Progress("%s: the package of %s (app %s, res %s)\n", Shown(out).c_str(), manifest.name.c_str(),
             app.c_str(), res.c_str());
    return 0;
}

}  // namespace Pack
