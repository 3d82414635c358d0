#include <string>
#include <vector>

#include "config/I18N.h"
#include "config/lua/Register.h"
#include "engine/lua/LuaRef.h"

namespace {

using Values = std::vector<Engine::Lua::Value>;

// What a script's array holds, as format arguments: numbers, texts and booleans as themselves,
// anything else (nil, a table, a function) as empty text.
std::vector<Composite::Arg> ArgsOf(const Values& values) {
    std::vector<Composite::Arg> out;
    out.reserve(values.size());
    for (const Engine::Lua::Value& v : values) {
        if (const double* d = std::get_if<double>(&v)) {
            out.emplace_back(*d);
        } else if (const std::string* s = std::get_if<std::string>(&v)) {
            out.emplace_back(*s);
        } else if (const bool* b = std::get_if<bool>(&v)) {
            out.emplace_back(*b);
        } else {
            out.emplace_back(std::monostate{});
        }
    }
    return out;
}

}  // namespace

// GetStr(key) is the text; GetStr(key, args) fills its {0}, {1:N2}... from the array args.
void Register_I18N(Engine::Lua::Binder& b) {
    using Strings = std::vector<std::string>;
    b.Class<I18N>("", "I18N")
        .Doc("The localised texts of the current language, by key.")
        .Ctor<>()
        .StaticProperty("instance", [] { return &I18N::instance(); })
        .Method("Init", &I18N::Init)
        .Method("Reload", &I18N::Reload)
        .Static(
            "GetStr", [](std::int32_t key) { return I18N::GetStr(key); },
            [](std::int32_t key, const Values& args) {
                return I18N::instance().getResString(key, ArgsOf(args));
            })
        .Args({"key"})
        .Args({"key", "args"})
        .Doc("The text of the key; with args, its {0}, {1:N2}... filled from the array.")
        .Method("GetString", &I18N::GetString)
        .Args({"key"})
        .Method(
            "getResString",
            [](const I18N& self, std::int32_t key, const Values& args) {
                return self.getResString(key, ArgsOf(args));
            },
            [](const I18N& self, const std::vector<bool>& indices, const Strings& values) {
                return self.getResString(indices, values);
            })
        // The separators are one character each: a longer text is refused rather than cut.
        .Method("getSeparateResString",
                [](const I18N& self, std::int32_t key, std::int32_t key2, const std::string& sp1,
                   const std::string& sp2, bool defaultOutput) {
                    if (sp1.size() != 1 || sp2.size() != 1)
                        throw std::invalid_argument("invalid arguments to method: I18N.getSeparateResString");
                    return self.getSeparateResString(key, key2, sp1[0], sp2[0], defaultOutput);
                });
}
