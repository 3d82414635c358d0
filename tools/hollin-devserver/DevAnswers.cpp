#include "DevAnswers.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>

#include "SprotoJson.h"
#include "sproto/SpProtocol.h"
#include "sproto/SpType.h"
#include "sproto/SpTypeManager.h"

namespace DevAnswers {

namespace {

// Walks a text with placeholders: each literal run goes to `literal`, each "{name}" to `field`.
// Answers the fault of a brace that is neither doubled nor part of a placeholder, or "".
std::string Expand(const std::string& text, const std::function<void(std::string_view)>& literal,
                   const std::function<void(const std::string&)>& field) {
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t brace = text.find_first_of("{}", at);
        if (brace == std::string::npos) {
            literal(std::string_view(text).substr(at));
            break;
        }
        literal(std::string_view(text).substr(at, brace - at));
        if (brace + 1 < text.size() && text[brace + 1] == text[brace]) {
            literal(std::string_view(text).substr(brace, 1));
            at = brace + 2;
            continue;
        }
        if (text[brace] == '}')
            return fmt::format("a \"}}\" at offset {0} closes no placeholder (write \"}}}}\" for a brace)",
                               brace);
        const std::size_t close = text.find_first_of("{}", brace + 1);
        if (close == std::string::npos || text[close] != '}')
            return fmt::format(
                "the \"{{\" at offset {0} opens a placeholder that is not closed (write \"{{{{\" "
                "for a brace)",
                brace);
        const std::string name = text.substr(brace + 1, close - brace - 1);
        if (name.empty()) return fmt::format("the placeholder at offset {0} names no field", brace);
        field(name);
        at = close + 1;
    }
    return {};
}

std::string FieldText(const SpObject* value) {
    if (!value) return {};
    switch (value->Type()) {
        case ArgType::String:
            return *value->AsString();
        case ArgType::Int:
        case ArgType::Long:
            return std::to_string(value->AsLong());
        case ArgType::Boolean:
            return value->AsBoolean() ? "true" : "false";
        case ArgType::Null:
            if (const auto* d = std::get_if<double>(&value->Value())) return fmt::format("{0}", *d);
            return {};
        default:
            return SprotoJson::DumpJson(SprotoJson::ToJson(value));
    }
}

// Every string of the value with its placeholders checked against the request type.
void CheckStrings(const SpObject& value, const std::string& path, const SpType* request,
                  std::vector<std::string>& problems) {
    if (const std::string* text = value.AsString()) {
        std::vector<std::string> unknown;
        const std::string fault = Expand(
            *text, [](std::string_view) {},
            [&](const std::string& name) {
                if (!request || !request->GetFieldByName(name)) unknown.push_back(name);
            });
        if (!fault.empty()) problems.push_back(fmt::format("{0}: {1}", path, fault));
        for (const std::string& name : unknown)
            problems.push_back(request
                                   ? fmt::format("{0}: the placeholder {{{1}}} names no field of {2}", path,
                                                 name, request->Name)
                                   : fmt::format("{0}: the placeholder {{{1}}} names a request field, but "
                                                 "the protocol's requests carry none",
                                                 path, name));
        return;
    }
    if (auto table = value.AsTable()) {
        for (const auto& [key, member] : *table)
            if (member) CheckStrings(*member, path.empty() ? key : path + "." + key, request, problems);
    } else if (auto list = value.AsArray()) {
        for (std::size_t i = 0; i < list->size(); ++i)
            if ((*list)[i]) CheckStrings(*(*list)[i], fmt::format("{0}[{1}]", path, i), request, problems);
    }
}

void FillStrings(SpObject& value, const SpObject* request) {
    if (const std::string* text = value.AsString()) {
        if (text->find_first_of("{}") == std::string::npos) return;
        std::string out;
        Expand(
            *text, [&](std::string_view part) { out += part; },
            [&](const std::string& name) { out += FieldText(request ? request->Find(name) : nullptr); });
        value.SetValue(std::move(out));
        return;
    }
    if (auto table = value.AsTable()) {
        for (const auto& [key, member] : *table)
            if (member) FillStrings(*member, request);
    } else if (auto list = value.AsArray()) {
        for (const auto& e : *list)
            if (e) FillStrings(*e, request);
    }
}

std::string Names(const SpTypeManager& schema) {
    std::string out;
    for (const auto& [name, protocol] : schema.Protocols()) {
        if (!protocol->Response) continue;
        out += (out.empty() ? "" : ", ") + name;
    }
    return out.empty() ? "none" : out;
}

}  // namespace

std::vector<std::string> Check(const SpTypeManager& schema, const std::string& text,
                               const std::string& shownAs, bool extended, Answers* answers) {
    std::vector<std::string> problems;
    SpObjectPtr root;
    try {
        root = SprotoJson::ReadMembers(text, extended, schema,
                                       [&schema](const std::string& name) -> const SpType* {
                                           auto protocol = schema.GetProtocolByName(name);
                                           return protocol ? protocol->Response.get() : nullptr;
                                       });
    } catch (const std::exception& e) {
        return {fmt::format("{0}: {1}", shownAs, e.what())};
    }
    Answers read;
    for (const auto& [name, value] : *root->AsTable()) {
        const std::string at = fmt::format("{0}: {1}", shownAs, name);
        auto protocol = schema.GetProtocolByName(name);
        if (!protocol) {
            problems.push_back(
                fmt::format("{0}: the schema has no protocol {1} (protocols with a response: {2})", at, name,
                            Names(schema)));
            continue;
        }
        if (!protocol->Response) {
            problems.push_back(
                fmt::format("{0}: the protocol has no response type, so it is never answered", at));
            continue;
        }
        if (!value || !value->IsTable()) {
            problems.push_back(fmt::format("{0}: the answer must be an object (the fields of {1})", at,
                                           protocol->Response->Name));
            continue;
        }
        const std::size_t before = problems.size();
        for (const std::string& p : SprotoJson::Problems(schema, *protocol->Response, *value))
            problems.push_back(fmt::format("{0}: {1}", at, p));
        std::vector<std::string> placeholders;
        CheckStrings(*value, "", protocol->Request.get(), placeholders);
        for (const std::string& p : placeholders)
            problems.push_back(fmt::format("{0}: {1}", at, p));
        if (problems.size() == before) read[name] = value;
    }
    if (problems.empty() && answers) *answers = std::move(read);
    return problems;
}

Answers Read(const SpTypeManager& schema, const std::string& text, const std::string& shownAs,
             bool extended) {
    Answers answers;
    const std::vector<std::string> problems = Check(schema, text, shownAs, extended, &answers);
    if (problems.empty()) return answers;
    std::string message = problems[0];
    for (std::size_t i = 1; i < problems.size(); ++i)
        message += "\n" + problems[i];
    throw Error(message);
}

Answers Load(const SpTypeManager& schema, const std::string& path, bool extended) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error(fmt::format("cannot read the answers {0}: {1}", path, std::strerror(errno)));
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw Error(fmt::format("cannot read the answers {0}", path));
    return Read(schema, text, path, extended);
}

SpObjectPtr Fill(const SpObject& answer, const SpObject* request) {
    SpObjectPtr out = answer.DeepClone();
    FillStrings(*out, request);
    return out;
}

}  // namespace DevAnswers
