/*
 * Turns what a binding recorded about its members into a plain reference that can be sorted and
 * printed. DescribeApi walks the class slots, libraries, second names and functions held in the
 * state's data; Describe folds the records of one slot into members, and FormsOf takes each
 * signature either from the native callable or, for raw functions, from the text parsed by
 * ParseWrittenForms. The records are only read, and the results are copies, so the reference does
 * not depend on the state afterwards.
 */
#include "engine/lua/Api.h"

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/lua/Binder.h"
#include "engine/lua/LuaStateData.h"

namespace Engine::Lua {

namespace {

// Strips spaces only; tabs and line breaks stay. A text of nothing but spaces gives an empty
// string, which SplitList then drops.
std::string Trim(std::string_view s) {
    const auto b = s.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(' ');
    return std::string(s.substr(b, e - b + 1));
}

std::vector<std::string> SplitList(std::string_view s, std::string_view sep) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // Without a further separator the part runs to the end and start moves past s.size(), which
    // ends the loop. "a, b" split at "," gives "a" (start becomes 2), then "b" (start becomes 5,
    // beyond the length 4).
    while (start <= s.size()) {
        std::size_t at = s.find(sep, start);
        if (at == std::string_view::npos) at = s.size();
        std::string part = Trim(s.substr(start, at - start));
        if (!part.empty()) out.push_back(std::move(part));
        start = at + sep.size();
    }
    return out;
}

// A class the binding never named has only its native name, which no script can use: it reads as a
// plain userdata.
std::string Clean(std::string type) {
    const auto colons = type.find("::");
    if (colons == std::string::npos) return type;
    // The array and optional marks after the native name are kept: "A::B[]?" becomes
    // "userdata[]?".
    std::size_t end = type.find_first_of("[?", colons);
    return "userdata" + (end == std::string::npos ? std::string() : type.substr(end));
}

std::vector<std::string> Clean(std::vector<std::string> types) {
    for (std::string& t : types)
        t = Clean(std::move(t));
    return types;
}

ApiForm FormOf(const detail::Callable& c) {
    ApiForm f;
    std::vector<std::string> types = Clean(c.ParamTypes());
    std::size_t named = 0;
    // The object is skipped because scripts write it before the colon, and c.names does not
    // include it either, so names are counted apart from i.
    for (std::size_t i = c.self ? 1 : 0; i < types.size(); ++i) {
        ApiParam p{types[i], {}};
        // A "..." parameter uses up no name, and parameters beyond the given names stay unnamed.
        if (types[i] != "..." && named < c.names.size()) p.name = c.names[named++];
        f.params.push_back(std::move(p));
    }
    f.results = Clean(c.ResultTypes());
    return f;
}

std::vector<ApiForm> FormsOf(const detail::MemberRecord& r) {
    if (r.raw) return ParseWrittenForms(r.written);
    std::vector<ApiForm> out;
    for (const auto& c : r.forms)
        out.push_back(FormOf(*c));
    return out;
}

// Getter and setter map to the same kind, which lets Describe merge the two records into one
// property.
ApiMember::Kind KindOf(detail::Member m) {
    switch (m) {
        case detail::Member::Method:
            return ApiMember::Kind::Method;
        case detail::Member::Static:
            return ApiMember::Kind::Function;
        case detail::Member::Getter:
        case detail::Member::Setter:
            return ApiMember::Kind::Property;
        case detail::Member::StaticGetter:
        case detail::Member::StaticSetter:
            return ApiMember::Kind::ClassProperty;
        case detail::Member::Constant:
            return ApiMember::Kind::Constant;
        case detail::Member::InstanceMeta:
            return ApiMember::Kind::Metamethod;
        case detail::Member::ClassMeta:
            return ApiMember::Kind::ClassMetamethod;
    }
    return ApiMember::Kind::Method;
}

// The value type of a property: what its getter answers, else what its setter takes.
std::string PropertyType(const detail::MemberRecord& r, bool setter) {
    if (r.forms.empty()) return "any";
    const detail::Callable& c = *r.forms.front();
    if (setter) {
        std::vector<std::string> types = Clean(c.ParamTypes());
        // The value is the last parameter: a setter of an object takes the object before it, a
        // class setter takes the value alone.
        return types.empty() ? "any" : types.back();
    }
    std::vector<std::string> results = Clean(c.ResultTypes());
    return results.empty() ? "nil" : results.front();
}

ApiClass Describe(const detail::ClassSlot& slot) {
    ApiClass out;
    out.name = slot.fullName;
    out.library = slot.library;
    out.doc = slot.doc;
    if (slot.base) out.base = slot.base->name;
    // The key orders members by kind, then name, and gives the getter and setter of a property one
    // shared entry.
    std::map<std::pair<int, std::string>, ApiMember> members;
    for (const detail::MemberRecord& r : slot.members) {
        const ApiMember::Kind kind = KindOf(r.kind);
        const bool setter = r.kind == detail::Member::Setter || r.kind == detail::Member::StaticSetter;
        auto [it, fresh] = members.try_emplace({static_cast<int>(kind), r.name});
        ApiMember& m = it->second;
        m.kind = kind;
        m.name = r.name;
        // An empty text must not erase the description that the other half of the property
        // brought.
        if (!r.doc.empty()) m.doc = r.doc;
        switch (kind) {
            case ApiMember::Kind::Property:
            case ApiMember::Kind::ClassProperty:
                if (setter) {
                    m.writable = true;
                    // A setter decides the type only when it comes first; a getter overwrites it
                    // whenever it comes, so the getter's type wins in either order.
                    if (fresh) m.type = PropertyType(r, true);
                } else {
                    m.type = PropertyType(r, false);
                }
                break;
            case ApiMember::Kind::Constant:
                m.value = r.value;
                break;
            default:
                m.raw = r.raw;
                m.forms = FormsOf(r);
                break;
        }
    }
    for (auto& [key, m] : members)
        out.members.push_back(std::move(m));
    return out;
}

std::string FullNameOf(const std::string& module, const std::string& name) {
    return module.empty() ? name : module + "." + name;
}

}  // namespace

// Forms are split at "|" before anything else, and parameters and results at ",", with no regard
// for nesting, so a type containing either character would be cut apart.
std::vector<ApiForm> ParseWrittenForms(const std::string& text) {
    std::vector<ApiForm> out;
    for (const std::string& form : SplitList(text, "|")) {
        ApiForm f;
        const auto open = form.find('(');
        const auto close = form.find(')', open == std::string::npos ? 0 : open);
        // A form without a complete pair of parentheses is left out silently; the others are still
        // read.
        if (open == std::string::npos || close == std::string::npos) continue;
        for (const std::string& p :
             SplitList(std::string_view(form).substr(open + 1, close - open - 1), ",")) {
            // The last space parts type from name: "integer? count" gives type "integer?" and name
            // "count". A lone word is a type without a name.
            const auto space = p.rfind(' ');
            if (space == std::string::npos) {
                f.params.push_back({p, {}});
            } else {
                f.params.push_back({Trim(std::string_view(p).substr(0, space)), p.substr(space + 1)});
            }
        }
        // Searching from the closing parenthesis keeps an arrow among the parameters from being
        // taken for the result arrow. "nil" is dropped below, so "() -> nil" and "()" both end
        // with no results.
        const auto arrow = form.find("->", close);
        if (arrow != std::string::npos) {
            for (std::string r : SplitList(std::string_view(form).substr(arrow + 2), ","))
                if (r != "nil") f.results.push_back(std::move(r));
        }
        out.push_back(std::move(f));
    }
    return out;
}

ApiReference DescribeApi(lua_State* L) {
    LuaState::Data& d = detail::CheckedData(L);
    ApiReference ref;
    for (const auto& [info, slot] : d.slots)
        if (slot->registered) ref.classes.push_back(Describe(*slot));
    for (const auto& slot : d.libraries)
        ref.classes.push_back(Describe(*slot));
    // A class registered in two steps (a library joined later) appears once.
    std::sort(ref.classes.begin(), ref.classes.end(),
              [](const ApiClass& a, const ApiClass& b) { return a.name < b.name; });
    // Second names are attached once all classes are collected. One whose first name is not a
    // class here, such as that of a function, is passed over.
    for (const detail::PendingAlias& a : d.aliases) {
        const std::string from = FullNameOf(a.fromModule, a.fromName);
        auto it = std::find_if(ref.classes.begin(), ref.classes.end(),
                               [&](const ApiClass& c) { return c.name == from; });
        if (it != ref.classes.end()) it->otherNames.push_back(FullNameOf(a.module, a.name));
    }
    for (ApiClass& c : ref.classes)
        std::sort(c.otherNames.begin(), c.otherNames.end());
    for (const detail::MemberRecord& r : d.functions) {
        ApiMember m;
        m.kind = ApiMember::Kind::Function;
        m.name = r.name;
        m.doc = r.doc;
        m.forms = FormsOf(r);
        ref.functions.push_back(std::move(m));
    }
    std::sort(ref.functions.begin(), ref.functions.end(),
              [](const ApiMember& a, const ApiMember& b) { return a.name < b.name; });
    return ref;
}

}  // namespace Engine::Lua
