// hollin api: the reference of everything the scripts can reach, read from the bindings themselves, as
// Markdown for people or as annotations for the Lua language server.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/lua/Api.h"
#include "engine/lua/LuaApi.h"
#include "engine/lua/LuaState.h"
#include "hollin/Commands.h"
#include "luahost/LuaBinder.h"
#include "luahost/LuaManager.h"
#include "runtime/GameLogger.h"

namespace Hollin::Cli {

namespace {

using Engine::Lua::ApiClass;
using Engine::Lua::ApiForm;
using Engine::Lua::ApiMember;
using Engine::Lua::ApiReference;
using Kind = Engine::Lua::ApiMember::Kind;

constexpr const char* kRegenerate = "hollin api --format {} --out {}";

std::string Params(const ApiForm& f) {
    std::string out;
    for (std::size_t i = 0; i < f.params.size(); ++i) {
        if (i) out += ", ";
        out += f.params[i].type;
        if (!f.params[i].name.empty()) out += " " + f.params[i].name;
    }
    return out;
}

std::string Results(const ApiForm& f) {
    std::string out;
    for (std::size_t i = 0; i < f.results.size(); ++i)
        out += (i ? ", " : "") + f.results[i];
    return out;
}

std::string Number(double v) {
    if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15)
        return fmt::format("{}", static_cast<long long>(v));
    return fmt::format("{}", v);
}

// ---- Markdown

std::string Anchor(const std::string& name) {
    std::string out;
    for (char c : name)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')
            out += static_cast<char>(std::tolower(c));
    return out;
}

// A module the scripts' require hands out, and the fields of its table.
struct ApiModule {
    std::string name;
    std::vector<std::pair<std::string, std::string>> fields;  // name, Lua type
};

// What each module is for, and where the scripting page describes it.
const char* ModuleDoc(const std::string& name) {
    static const std::map<std::string, const char*> docs = {
        {"sproto.core", "the sproto codec: schemas, records, zero-packing, request envelopes"},
        {"sproto.game",
         "a game's protocol over sproto.core, and a request's round through the network bridge"},
        {"pb", "protobuf messages from a FileDescriptorSet (libprotobuf)"},
        {"protobuf.c", "the same protobuf engine under its other name"},
        {"cjson", "JSON text to and from Lua tables"},
        {"cjson.safe", "cjson whose errors are answered as nil and a message"},
        {"lpeg", "parsing expression grammars"},
        {"bit32", "32-bit bitwise operations"},
        {"socket.core", "LuaSocket's clock (gettime) and sleep"},
    };
    const auto it = docs.find(name);
    return it == docs.end() ? "" : it->second;
}

// The modules of the shell's own Lua state (the standard libraries left out), read from its
// package.loaded as a script's require finds them.
std::vector<ApiModule> DescribeModules() {
    static const std::set<std::string> standard = {
        "_G",        "string",      "table",   "math",      "io",          "os",
        "coroutine", "debug",       "package", "bit",       "jit",         "ffi",
        "jit.util",  "jit.profile", "jit.opt", "table.new", "table.clear", "string.buffer"};
    lua_State* L = Hollin::LuaManager::GetInstance()->lua->L();
    const int top = lua_gettop(L);
    std::vector<ApiModule> modules;
    lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_istable(L, -1)) {
            ApiModule m{lua_tostring(L, -2), {}};
            if (!standard.contains(m.name) && m.name.find('/') == std::string::npos) {
                lua_pushnil(L);
                while (lua_next(L, -2) != 0) {
                    if (lua_type(L, -2) == LUA_TSTRING && lua_tostring(L, -2)[0] != '_')
                        m.fields.emplace_back(lua_tostring(L, -2), luaL_typename(L, -1));
                    lua_pop(L, 1);
                }
                std::sort(m.fields.begin(), m.fields.end());
                modules.push_back(std::move(m));
            }
        }
        lua_pop(L, 1);
    }
    lua_settop(L, top);
    // The state was made for this look only.
    Hollin::LuaManager::GetInstance()->Close();
    std::sort(modules.begin(), modules.end(),
              [](const ApiModule& a, const ApiModule& b) { return a.name < b.name; });
    return modules;
}

void MarkdownModules(std::ostringstream& o, const std::vector<ApiModule>& modules) {
    o << "\n## Modules\n\n"
      << "Tables a script gets from `require \"name\"` (described in "
         "[scripting](scripting.md#what-the-scripts-see), "
         "under the message codecs); their fields, by kind:\n\n";
    for (const ApiModule& m : modules) {
        o << "- `" << m.name << "`";
        if (const char* doc = ModuleDoc(m.name); *doc) o << " — " << doc;
        o << ":";
        for (std::size_t i = 0; i < m.fields.size(); ++i)
            o << (i ? ", `" : " `") << m.fields[i].first << (m.fields[i].second == "function" ? "()" : "")
              << "`";
        o << "\n";
    }
}

void MarkdownCall(std::ostringstream& o, const std::string& callee, const ApiMember& m) {
    if (m.forms.empty()) {
        o << "- `" << callee << "(...)`" << (m.raw ? " (takes its arguments as given)" : "");
    }
    for (std::size_t i = 0; i < m.forms.size(); ++i) {
        const ApiForm& f = m.forms[i];
        if (i) o << "\n";
        o << "- `" << callee << "(" << Params(f) << ")";
        if (!f.results.empty()) o << " -> " << Results(f);
        o << "`";
    }
    if (!m.doc.empty()) o << " — " << m.doc;
    o << "\n";
}

std::string Markdown(const ApiReference& ref, const std::vector<ApiModule>& modules) {
    std::ostringstream o;
    o << "# Lua API reference\n\n"
      << "Every class, function and second name the game's scripts can reach, generated from the bindings "
         "with `"
      << fmt::format(kRegenerate, "markdown", "docs/api.md")
      << "` (do not edit by hand). Types are named as a script sees them: `integer`, `number`, "
         "`string`, `boolean`, `table`, `function`, `any`, `userdata` (a native object of a class scripts "
         "cannot name), a class's name, `T[]` for an array (a table), "
         "`T?` where nil is taken or answered too, `...` for any number of values. A method is called "
         "`obj:Name(...)`; everything else `Class.Name(...)`.\n\n";
    o << "## Classes\n\n";
    for (const ApiClass& c : ref.classes)
        o << "- [" << c.name << "](#" << Anchor(c.name) << ")\n";
    if (!ref.functions.empty()) {
        o << "\n## Functions\n\n";
        for (const ApiMember& f : ref.functions)
            MarkdownCall(o, f.name, f);
    }
    MarkdownModules(o, modules);
    for (const ApiClass& c : ref.classes) {
        o << "\n## " << c.name << "\n\n";
        if (!c.doc.empty()) o << c.doc << "\n\n";
        if (c.library) o << "A table of functions (no objects).\n\n";
        if (!c.base.empty()) o << "Base: [" << c.base << "](#" << Anchor(c.base) << ")\n\n";
        if (!c.otherNames.empty()) {
            o << "Also reachable as";
            for (std::size_t i = 0; i < c.otherNames.size(); ++i)
                o << (i ? ", `" : " `") << c.otherNames[i] << "`";
            o << ".\n\n";
        }
        struct Section {
            Kind kind;
            const char* title;
        };
        const Section sections[] = {{Kind::Function, "Functions"},
                                    {Kind::Method, "Methods"},
                                    {Kind::Property, "Properties"},
                                    {Kind::ClassProperty, "Class properties"},
                                    {Kind::Constant, "Constants"},
                                    {Kind::Metamethod, "Operators"},
                                    {Kind::ClassMetamethod, "Operators of the class table"}};
        for (const Section& s : sections) {
            bool any = false;
            for (const ApiMember& m : c.members) {
                if (m.kind != s.kind) continue;
                if (!any) o << "### " << s.title << "\n\n";
                any = true;
                switch (m.kind) {
                    case Kind::Method:
                        MarkdownCall(o, "obj:" + m.name, m);
                        break;
                    case Kind::Function:
                        MarkdownCall(o, c.name + "." + m.name, m);
                        break;
                    case Kind::Metamethod:
                    case Kind::ClassMetamethod:
                        MarkdownCall(o, m.name, m);
                        break;
                    case Kind::Property:
                    case Kind::ClassProperty:
                        o << "- `" << m.name << "`: `" << m.type << "` (" << (m.writable ? "rw" : "r") << ")";
                        if (!m.doc.empty()) o << " — " << m.doc;
                        o << "\n";
                        break;
                    case Kind::Constant:
                        o << "- `" << m.name << "` = " << Number(m.value);
                        if (!m.doc.empty()) o << " — " << m.doc;
                        o << "\n";
                        break;
                }
            }
            if (any) o << "\n";
        }
    }
    return o.str();
}

// ---- Lua language server annotations

// Types the language server knows; a name it cannot parse reads as any.
std::string LuaLsType(const std::string& t) {
    if (t.empty() || t == "...") return "any";
    if (t.find_first_of(":<> ,&*") != std::string::npos) return "any";
    return t;
}

std::string ParamName(const Engine::Lua::ApiParam& p, std::size_t i) {
    if (p.type == "...") return "...";
    return p.name.empty() ? "arg" + std::to_string(i + 1) : p.name;
}

std::string FunType(const ApiForm& f, const std::string& self) {
    std::string out = "fun(";
    bool first = true;
    if (!self.empty()) {
        out += "self: " + self;
        first = false;
    }
    for (std::size_t i = 0; i < f.params.size(); ++i) {
        if (!first) out += ", ";
        first = false;
        out += ParamName(f.params[i], i) + ": " + LuaLsType(f.params[i].type);
    }
    out += ")";
    if (!f.results.empty()) {
        out += ": ";
        for (std::size_t i = 0; i < f.results.size(); ++i)
            out += (i ? ", " : "") + LuaLsType(f.results[i]);
    }
    return out;
}

void LuaLsFunction(std::ostringstream& o, const std::string& owner, const std::string& name,
                   const ApiMember& m, bool method) {
    o << "\n";
    if (!m.doc.empty()) o << "---" << m.doc << "\n";
    std::vector<std::string> names;
    if (m.forms.empty()) {
        o << "---@param ... any\n---@return any\n";
        names.push_back("...");
    } else {
        const ApiForm& f = m.forms.front();
        for (std::size_t i = 0; i < f.params.size(); ++i) {
            names.push_back(ParamName(f.params[i], i));
            o << "---@param " << names.back() << " " << LuaLsType(f.params[i].type) << "\n";
        }
        for (const std::string& r : f.results)
            o << "---@return " << LuaLsType(r) << "\n";
        for (std::size_t k = 1; k < m.forms.size(); ++k)
            o << "---@overload " << FunType(m.forms[k], method ? owner : "") << "\n";
    }
    o << "function " << (owner.empty() ? "" : owner + (method ? ":" : ".")) << name << "(";
    for (std::size_t i = 0; i < names.size(); ++i)
        o << (i ? ", " : "") << names[i];
    o << ") end\n";
}

// The operators the language server annotates (---@operator NAME(PARAM): RESULT), by metamethod.
const char* LuaLsOperator(const std::string& metamethod) {
    static const std::map<std::string, const char*> names = {
        {"__add", "add"},       {"__sub", "sub"},   {"__mul", "mul"},  {"__div", "div"},
        {"__mod", "mod"},       {"__pow", "pow"},   {"__unm", "unm"},  {"__len", "len"},
        {"__concat", "concat"}, {"__call", "call"}, {"__idiv", "idiv"}};
    const auto it = names.find(metamethod);
    return it == names.end() ? nullptr : it->second;
}

// An object's operators as ---@operator lines, and the class table's __call as the constructor's
// ---@overload; comparisons and __tostring have no annotation.
void LuaLsOperators(std::ostringstream& o, const ApiClass& c) {
    for (const ApiMember& m : c.members) {
        const bool onObject = m.kind == Kind::Metamethod;
        if (!onObject && m.kind != Kind::ClassMetamethod) continue;
        if (onObject) {
            const char* op = LuaLsOperator(m.name);
            if (op == nullptr) continue;
            for (const ApiForm& f : m.forms) {
                o << "---@operator " << op;
                const bool unary = std::string_view(op) == "unm" || std::string_view(op) == "len";
                if (!unary) {
                    o << "(";
                    for (std::size_t i = 0; i < f.params.size(); ++i)
                        o << (i ? ", " : "") << LuaLsType(f.params[i].type);
                    o << ")";
                }
                if (!f.results.empty()) o << ": " << LuaLsType(f.results.front());
                o << "\n";
            }
        } else if (m.name == "__call") {
            // Called as Class(...): the class table itself is the first value the metamethod gets.
            for (const ApiForm& f : m.forms) {
                ApiForm call = f;
                if (!call.params.empty()) call.params.erase(call.params.begin());
                o << "---@overload " << FunType(call, "") << "\n";
            }
        }
    }
}

std::string LuaLs(const ApiReference& ref) {
    std::ostringstream o;
    o << "---@meta\n"
      << "-- The Lua API of the game's scripts, for the Lua language server. Generated from the bindings "
         "with\n"
      << "-- `" << fmt::format(kRegenerate, "luals", "docs/hollin-api.lua") << "` (do not edit by hand).\n";
    // Every module table before the classes in it.
    std::set<std::string> modules;
    auto addModules = [&](const std::string& full) {
        for (std::size_t dot = full.find('.'); dot != std::string::npos; dot = full.find('.', dot + 1))
            modules.insert(full.substr(0, dot));
    };
    std::set<std::string> classNames;
    for (const ApiClass& c : ref.classes) {
        addModules(c.name);
        classNames.insert(c.name);
        for (const std::string& n : c.otherNames)
            addModules(n);
    }
    for (const ApiMember& f : ref.functions)
        addModules(f.name);
    for (const std::string& m : modules)
        if (!classNames.contains(m)) o << "\n" << m << " = {}\n";
    for (const ApiClass& c : ref.classes) {
        o << "\n";
        if (!c.doc.empty()) o << "---" << c.doc << "\n";
        o << "---@class " << c.name;
        if (!c.base.empty()) o << " : " << c.base;
        o << "\n";
        LuaLsOperators(o, c);
        for (const ApiMember& m : c.members) {
            if (m.kind == Kind::Property || m.kind == Kind::ClassProperty) {
                o << "---@field " << m.name << " " << LuaLsType(m.type);
                std::string note = m.writable ? "" : "read-only";
                if (!m.doc.empty()) note += (note.empty() ? "" : "; ") + m.doc;
                if (!note.empty()) o << " " << note;
                o << "\n";
            } else if (m.kind == Kind::Constant) {
                o << "---@field " << m.name << " number constant " << Number(m.value) << "\n";
            }
        }
        o << c.name << " = {}\n";
        for (const ApiMember& m : c.members) {
            if (m.kind == Kind::Method) LuaLsFunction(o, c.name, m.name, m, true);
            if (m.kind == Kind::Function) LuaLsFunction(o, c.name, m.name, m, false);
        }
        for (const std::string& n : c.otherNames)
            o << "\n" << n << " = " << c.name << "\n";
    }
    for (const ApiMember& f : ref.functions) {
        const auto dot = f.name.rfind('.');
        LuaLsFunction(o, dot == std::string::npos ? "" : f.name.substr(0, dot),
                      dot == std::string::npos ? f.name : f.name.substr(dot + 1), f, false);
    }
    return o.str();
}

void ApiUsage(std::FILE* to) {
    std::fputs(
        "usage: hollin api [--format markdown|luals] [--out FILE]\n"
        "  Writes the reference of the Lua API the scripts see (every class, its base, constructors,\n"
        "  methods with their parameter and result types, properties, constants) to FILE, or to the\n"
        "  standard output. markdown (the default) is for reading; luals is annotations for the Lua\n"
        "  language server, so an editor completes and checks the calls.\n",
        to);
}

}  // namespace

int RunApi(std::vector<std::string>& args) {
    std::string format = "markdown";
    std::string out;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            ApiUsage(stdout);
            return 0;
        }
        if ((a == "--format" || a == "--out") && i + 1 < args.size()) {
            (a == "--format" ? format : out) = args[++i];
            continue;
        }
        std::fprintf(stderr, "hollin api: unexpected argument '%s'\n", a.c_str());
        ApiUsage(stderr);
        return 2;
    }
    if (format != "markdown" && format != "luals") {
        std::fprintf(stderr, "hollin api: unknown format '%s' (markdown or luals)\n", format.c_str());
        return 2;
    }
    std::string text;
    try {
        // The binding's own log line (its time) is no part of the reference written to the output.
        GameLogger::s_debugLogEnable = false;
        Engine::Lua::LuaState state;
        LuaBinder::Bind(state);
        ApiReference ref = Engine::Lua::DescribeApi(state.L());
        text = format == "luals" ? LuaLs(ref) : Markdown(ref, DescribeModules());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "hollin api: %s\n", e.what());
        return 1;
    }
    if (out.empty()) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return 0;
    }
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file) {
        std::fprintf(stderr, "hollin api: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}

}  // namespace Hollin::Cli
