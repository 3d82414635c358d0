// sproto: encode, decode, pack, unpack and dump messages, and build and read request envelopes, for
// people who write schemas and debug traffic. Binary data is hexadecimal text on both sides.

#include <fmt/format.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Debug.h"
#include "engine/core/Errors.h"
#include "sproto/SpCodec.h"
#include "sproto/SpDecimal.h"
#include "sproto/SpPacker.h"
#include "sproto/SpProtoParser.h"
#include "sproto/SpRpc.h"
#include "sproto/SpTypeManager.h"
#include "sproto/SprotoUtil.h"

namespace {

using Json = nlohmann::ordered_json;

// Every failure of the tool: one line on standard error, exit status 2.
class ToolError : public Engine::Error {
public:
    explicit ToolError(const std::string& message) : Engine::Error("sproto-tool", message) {}
};

constexpr int kMaxJsonDepth = 1000;

const char* kUsage =
    "usage: sproto encode --schema FILE --type NAME [--pack]   (JSON on stdin)\n"
    "       sproto decode --schema FILE --type NAME [--unpack] (hex on stdin)\n"
    "       sproto pack | unpack                               (hex on stdin)\n"
    "       sproto request --c2s FILE --s2c FILE --proto NAME [--session N] (optional JSON on stdin)\n"
    "       sproto dispatch --c2s FILE --s2c FILE              (hex on stdin)\n"
    "       sproto dump --schema FILE --type NAME              (hex on stdin)\n"
    "--extended (with any command that reads schemas): read them in the extended dialect: # comments,\n"
    "double, integer(N) decimals, binary, maps *Type(key), nesting at any depth\n";

struct Options {
    std::string command;
    std::map<std::string, std::string> values;
    bool pack = false;
    bool unpack = false;
    bool extended = false;

    const std::string& Need(const std::string& name) const {
        auto it = values.find(name);
        if (it == values.end()) throw ToolError(fmt::format("{0} needs --{1}", command, name));
        return it->second;
    }
};

Options ParseArgs(int argc, char** argv) {
    if (argc < 2) throw ToolError("no command given (encode, decode, pack, unpack, request, dispatch, dump)");
    Options o;
    o.command = argv[1];
    static const std::map<std::string, std::vector<std::string>> kAllowed = {
        {"encode", {"schema", "type", "pack", "extended"}},
        {"decode", {"schema", "type", "unpack", "extended"}},
        {"pack", {}},
        {"unpack", {}},
        {"request", {"c2s", "s2c", "proto", "session", "extended"}},
        {"dispatch", {"c2s", "s2c", "extended"}},
        {"dump", {"schema", "type", "extended"}},
    };
    auto allowed = kAllowed.find(o.command);
    if (allowed == kAllowed.end()) throw ToolError(fmt::format("unknown command \"{0}\"", o.command));
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg.rfind("--", 0) != 0) throw ToolError(fmt::format("unexpected argument \"{0}\"", arg));
        std::string name = arg.substr(2);
        const auto& names = allowed->second;
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            throw ToolError(fmt::format("{0} has no option {1}", o.command, arg));
        }
        if (name == "pack") {
            o.pack = true;
        } else if (name == "unpack") {
            o.unpack = true;
        } else if (name == "extended") {
            o.extended = true;
        } else {
            if (i + 1 >= argc) throw ToolError(fmt::format("option {0} needs a value", arg));
            o.values[name] = argv[++i];
        }
    }
    return o;
}

std::string ReadAll(std::istream& in) {
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ToolError(fmt::format("cannot read schema file {0}: {1}", path, std::strerror(errno)));
    std::string text = ReadAll(in);
    if (in.bad()) throw ToolError(fmt::format("cannot read schema file {0}", path));
    return text;
}

// Text of the schema that the grammar skips: one line on standard error each, before the result.
class SkippedTextPrinter : public SpProtoParserListener {
public:
    explicit SkippedTextPrinter(const std::string& path) : m_path(path) {}
    void OnNewType(std::shared_ptr<SpType>) override {}
    void OnNewProtocol(std::shared_ptr<SpProtocol>) override {}
    void OnWarning(std::size_t line, const std::string& problem) override {
        std::fprintf(stderr, "sproto: warning: %s line %zu: %s\n", m_path.c_str(), line, problem.c_str());
    }

private:
    std::string m_path;
};

std::shared_ptr<SpTypeManager> LoadSchema(const std::string& path, bool extended) {
    std::string text = ReadFile(path);
    const SpSchemaDialect dialect = extended ? SpSchemaDialect::Extended : SpSchemaDialect::Base;
    try {
        // A first pass of the parser alone, for its warnings: the import keeps its own for the log.
        SkippedTextPrinter printer(path);
        SpProtoParser(printer, dialect).Parse(text);
        return SpTypeManager::Import(text, dialect);
    } catch (const std::exception& e) {
        throw ToolError(fmt::format("invalid schema {0}: {1}", path, e.what()));
    }
}

std::shared_ptr<SpType> FindType(SpTypeManager& m, const std::string& name) {
    auto type = m.GetType(name);
    if (!type || m.IsBuildinType(type.get())) throw ToolError(fmt::format("unknown type {0}", name));
    return type;
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::vector<uint8_t> ParseHex(const std::string& text, const char* what = "hex input") {
    std::vector<uint8_t> out;
    int high = -1;
    for (char c : text) {
        if (IsSpace(c)) continue;
        int v;
        if (c >= '0' && c <= '9') {
            v = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            v = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            v = c - 'A' + 10;
        } else {
            throw ToolError(fmt::format("invalid hex in {0}: unexpected character '{1}'", what, c));
        }
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    if (high >= 0) throw ToolError(fmt::format("invalid hex in {0}: odd number of digits", what));
    return out;
}

std::string ToHex(const uint8_t* data, size_t size) {
    static const char* kDigits = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 15];
    }
    return out;
}

std::string ContentHex(const SpStream& s) {
    return ToHex(s.Data() + s.Offset(), static_cast<size_t>(s.Length()));
}

SpStream StreamOf(const std::vector<uint8_t>& bytes) {
    SpStream s(static_cast<int>(bytes.size()));
    s.Write(bytes);
    s.Position(s.Offset());
    return s;
}

// Builds the message value straight from the JSON text, so that every number with a fraction keeps the
// text it was written as: a decimal field takes that text exactly (1.0049999999999999 at two places is
// 100.49999999999999, which rounds to 100), where going through a double would have made it 1.005.
class ValueBuilder : public nlohmann::json_sax<Json> {
public:
    explicit ValueBuilder(bool fractions) : m_fractions(fractions) {}

    SpObjectPtr root;
    // The text of every number with a fraction, by the value made for it.
    std::map<const SpObject*, std::string> texts;

    bool null() override { return Put(nullptr); }
    bool boolean(bool v) override { return Put(std::make_shared<SpObject>(v)); }
    bool number_integer(number_integer_t v) override {
        if (v >= INT32_MIN && v <= INT32_MAX) return Put(std::make_shared<SpObject>(static_cast<int32_t>(v)));
        return Put(std::make_shared<SpObject>(static_cast<int64_t>(v)));
    }
    bool number_unsigned(number_unsigned_t v) override {
        if (v <= static_cast<uint64_t>(INT32_MAX))
            return Put(std::make_shared<SpObject>(static_cast<int32_t>(v)));
        if (v <= static_cast<uint64_t>(INT64_MAX))
            return Put(std::make_shared<SpObject>(static_cast<int64_t>(v)));
        throw ToolError(fmt::format("invalid JSON: the integer {0} does not fit 64 bits", v));
    }
    bool number_float(number_float_t v, const string_t& text) override {
        // Numbers with a fraction exist only for the extended dialect's double and decimal fields.
        if (!m_fractions) throw ToolError(fmt::format("invalid JSON: the number {0} has a fraction", text));
        auto value = std::make_shared<SpObject>(static_cast<double>(v));
        texts[value.get()] = text;
        return Put(std::move(value));
    }
    bool string(string_t& v) override { return Put(std::make_shared<SpObject>(v)); }
    bool binary(binary_t&) override { throw ToolError("invalid JSON: binary values are not JSON"); }
    bool start_object(std::size_t) override {
        Open(true);
        return true;
    }
    bool key(string_t& k) override {
        m_stack.back().key = k;
        return true;
    }
    bool end_object() override {
        Frame frame = std::move(m_stack.back());
        m_stack.pop_back();
        if (frame.members.size() == 1 && frame.members[0].first == "$bytes") {
            const SpObject* hex = frame.members[0].second.get();
            if (!hex || !hex->IsString()) throw ToolError("invalid JSON: \"$bytes\" must hold a hex string");
            return Put(std::make_shared<SpObject>(ParseHex(*hex->AsString(), "$bytes")));
        }
        auto table = std::make_shared<SpObject>(ArgType::Table, std::initializer_list<SpArg>{});
        for (auto& [k, v] : frame.members)
            if (v) table->Insert(k, std::move(v));
        return Put(std::move(table));
    }
    bool start_array(std::size_t) override {
        Open(false);
        return true;
    }
    bool end_array() override {
        Frame frame = std::move(m_stack.back());
        m_stack.pop_back();
        auto list = SpObject::CreateArrayWithCount(static_cast<int>(frame.elements.size()));
        for (auto& e : frame.elements)
            list->AsArray()->push_back(std::move(e));
        return Put(std::move(list));
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        throw ToolError(fmt::format("invalid JSON: {0}", e.what()));
    }

private:
    struct Frame {
        bool isObject = false;
        std::string key;
        // An object's members in the order written; a repeated name keeps its place and takes the
        // last value, as a JSON reader does.
        std::vector<std::pair<std::string, SpObjectPtr>> members;
        std::vector<SpObjectPtr> elements;
    };

    void Open(bool isObject) {
        if (m_stack.size() >= kMaxJsonDepth)
            throw ToolError("invalid JSON: nested more than 1000 levels deep");
        m_stack.push_back({});
        m_stack.back().isObject = isObject;
    }

    bool Put(SpObjectPtr value) {
        if (m_stack.empty()) {
            root = std::move(value);
            return true;
        }
        Frame& top = m_stack.back();
        if (!top.isObject) {
            top.elements.push_back(std::move(value));
            return true;
        }
        for (auto& member : top.members) {
            if (member.first == top.key) {
                member.second = std::move(value);
                return true;
            }
        }
        top.members.emplace_back(top.key, std::move(value));
        return true;
    }

    bool m_fractions;
    std::vector<Frame> m_stack;
};

// Hands each decimal field the text its number was written as, to be scaled exactly.
void UseWrittenDecimals(const SpTypeManager& m, const SpType& type, SpObject& value,
                        const std::map<const SpObject*, std::string>& texts) {
    auto table = value.AsTable();
    if (!table) return;
    auto written = [&](const SpObjectPtr& v) -> SpObjectPtr {
        const auto it = v ? texts.find(v.get()) : texts.end();
        return it == texts.end() ? nullptr : std::make_shared<SpObject>(it->second);
    };
    std::vector<std::pair<std::string, SpObjectPtr>> replaced;
    for (const auto& [key, member] : *table) {
        const SpField* f = type.GetFieldByName(key);
        if (!f || !f->Type || !member) continue;
        if (f->IsDecimal && !f->IsArray) {
            if (SpObjectPtr text = written(member)) replaced.emplace_back(key, std::move(text));
        } else if (f->IsDecimal) {
            if (auto list = member->AsArray()) {
                for (auto& e : *list)
                    if (SpObjectPtr text = written(e)) e = std::move(text);
            }
        } else if (!m.IsBuildinType(f->Type)) {
            if (!f->IsArray) {
                UseWrittenDecimals(m, *f->Type, *member, texts);
            } else if (auto map = member->IsTable() ? member->AsTable() : nullptr) {
                for (const auto& [k, e] : *map)
                    if (e) UseWrittenDecimals(m, *f->Type, *e, texts);
            } else if (auto list = member->AsArray()) {
                for (const auto& e : *list)
                    if (e) UseWrittenDecimals(m, *f->Type, *e, texts);
            }
        }
    }
    for (auto& [key, text] : replaced)
        value.Set(key, std::move(text));
}

const char* KindName(ArgType kind) {
    switch (kind) {
        case ArgType::Table:
            return "an object";
        case ArgType::Array:
            return "an array";
        case ArgType::Boolean:
            return "a boolean";
        case ArgType::String:
            return "a string";
        case ArgType::Int:
        case ArgType::Long:
            return "an integer";
        case ArgType::Bytes:
            return "bytes";
        default:
            return "a number";
    }
}

std::string FieldKind(const SpTypeManager& m, const SpField& f) {
    const SpType* t = f.Type;
    std::string name = t == m.Integer().get()   ? "integer"
                       : t == m.Boolean().get() ? "boolean"
                       : t == m.String().get()  ? "string"
                       : t == m.Bytes().get()   ? "bytes"
                       : t == m.Double().get()  ? "double"
                                                : "record " + t->Name;
    if (f.IsDecimal) name = fmt::format("integer({0})", f.DecimalPlaces);
    if (f.IsMap()) return fmt::format("a map of record {0} keyed by {1}", t->Name, f.MapKey);
    return f.IsArray ? "an array of " + name : name;
}

// The encoder leaves out, without a word, every member it cannot place: a name the type does not
// have, a value of the wrong kind, a field whose type the schema never defines. For people that is
// lost data, so each one becomes an error naming where it is.
void CheckMembers(const SpTypeManager& m, const SpType& type, const SpObject& value, const std::string& path,
                  std::vector<std::string>& problems) {
    auto table = value.AsTable();
    if (!table) return;
    for (const auto& [key, member] : *table) {
        const std::string at = path.empty() ? key : path + "." + key;
        const SpField* f = type.GetFieldByName(key);
        if (!f) {
            problems.push_back(fmt::format("{0}: {1} has no field {2}", at, type.Name, key));
            continue;
        }
        if (!f->Type) {
            problems.push_back(fmt::format("{0}: the type \"{1}\" of field {2} is not defined in the schema",
                                           at, f->TypeName, key));
            continue;
        }
        if (!m.Codec().IsTypeMatch(f, member.get())) {
            problems.push_back(fmt::format("{0}: {1} does not fit the field, which holds {2}", at,
                                           KindName(member->Type()), FieldKind(m, *f)));
            continue;
        }
        if (f->IsDecimal && !f->IsArray) {
            int64_t scaled = 0;
            if (const SpDecimal::Fault fault = SpDecimal::Scale(*member, f->DecimalPlaces, scaled);
                fault != SpDecimal::Fault::None)
                problems.push_back(fmt::format("{0}: the decimal field cannot hold the value: {1}", at,
                                               SpDecimal::Reason(fault, f->DecimalPlaces)));
            continue;
        }
        if (m.IsBuildinType(f->Type)) continue;
        if (!f->IsArray) {
            CheckMembers(m, *f->Type, *member, at, problems);
            continue;
        }
        if (f->IsMap() && member->IsTable()) {
            if (auto map = member->AsTable()) {
                for (const auto& [k, e] : *map)
                    if (e) CheckMembers(m, *f->Type, *e, fmt::format("{0}[{1}]", at, k), problems);
            }
            continue;
        }
        const auto list = member->AsArray();
        for (size_t i = 0; list && i < list->size(); ++i) {
            const SpObject* e = (*list)[i].get();
            if (e) CheckMembers(m, *f->Type, *e, fmt::format("{0}[{1}]", at, i), problems);
        }
    }
}

void CheckValue(const SpTypeManager& m, const SpType& type, const SpObject& value) {
    std::vector<std::string> problems;
    CheckMembers(m, type, value, "", problems);
    if (problems.empty()) return;
    std::string text = problems[0];
    for (size_t i = 1; i < problems.size(); ++i)
        text += "\nsproto: " + problems[i];
    throw ToolError(text);
}

Json ToJson(const SpObject* obj) {
    if (!obj) return nullptr;
    switch (obj->Type()) {
        case ArgType::Table: {
            Json out = Json::object();
            if (auto dict = obj->AsSpDict()) {
                for (size_t i = 0; i < dict->Keys().size(); ++i) {
                    if (dict->Values()[i]) out[dict->Keys()[i]] = ToJson(dict->Values()[i].get());
                }
            } else if (auto map = obj->AsTable()) {
                for (const auto& [key, value] : *map)
                    out[key] = ToJson(value.get());
            }
            return out;
        }
        case ArgType::Array: {
            Json out = Json::array();
            if (auto list = obj->AsArray()) {
                for (const auto& e : *list)
                    out.push_back(ToJson(e.get()));
            }
            return out;
        }
        case ArgType::Boolean:
            return std::get<bool>(obj->Value());
        case ArgType::String:
            return *obj->AsString();
        case ArgType::Int:
            return std::get<int32_t>(obj->Value());
        case ArgType::Long:
            return std::get<int64_t>(obj->Value());
        case ArgType::Bytes: {
            const SpBytes& b = *obj->AsBytes();
            return Json{{"$bytes", ToHex(b.data(), b.size())}};
        }
        default:
            if (const auto* d = std::get_if<double>(&obj->Value())) return *d;
            return nullptr;
    }
}

std::string DumpJson(const Json& j) {
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The message value of a JSON object; with a type, decimal fields take their numbers as written.
SpObjectPtr ReadValue(const std::string& text, bool fractions, const SpTypeManager* m = nullptr,
                      const SpType* type = nullptr) {
    ValueBuilder builder(fractions);
    Json::sax_parse(text, &builder);
    if (!builder.root || !builder.root->IsTable())
        throw ToolError("invalid JSON: the value must be an object");
    if (m && type && !builder.texts.empty()) UseWrittenDecimals(*m, *type, *builder.root, builder.texts);
    return builder.root;
}

std::shared_ptr<SpStream> UnpackOrFail(SpStream& in) {
    auto out = SpPacker::Unpack(&in);
    if (!out) throw ToolError("truncated data: the packed input ends inside a segment");
    out->Position(out->Offset());
    return out;
}

SpObjectPtr DecodeOrFail(SpTypeManager& m, const std::shared_ptr<SpType>& type, SpStream& s) {
    SpObjectPtr value;
    try {
        value = m.Codec().Decode(type.get(), &s);
    } catch (const SpStreamError& e) {
        throw ToolError(fmt::format("truncated data: the record of {0} ends early", type->Name));
    }
    if (!value) throw ToolError(fmt::format("the data does not decode as {0}", type->Name));
    return value;
}

std::shared_ptr<SpRpc> MakeRpc(const Options& o) {
    auto s2c = LoadSchema(o.Need("s2c"), o.extended);
    auto c2s = LoadSchema(o.Need("c2s"), o.extended);
    auto rpc = SpRpc::Create(s2c, "package");
    if (!rpc) throw ToolError(fmt::format("the s2c schema {0} has no type package", o.Need("s2c")));
    rpc->Attach(c2s);
    return rpc;
}

std::string Run(const Options& o, const std::string& input) {
    const std::string& c = o.command;
    if (c == "encode") {
        auto m = LoadSchema(o.Need("schema"), o.extended);
        auto type = FindType(*m, o.Need("type"));
        SpObjectPtr value = ReadValue(input, o.extended, m.get(), type.get());
        CheckValue(*m, *type, *value);
        auto encoded = m->Codec().Encode(type.get(), value.get());
        if (!encoded) throw ToolError(fmt::format("cannot encode the value as {0}", type->Name));
        if (o.pack) encoded = SpPacker::Pack(encoded.get());
        return ContentHex(*encoded) + "\n";
    }
    if (c == "decode" || c == "dump") {
        auto m = LoadSchema(o.Need("schema"), o.extended);
        auto type = FindType(*m, o.Need("type"));
        SpStream in = StreamOf(ParseHex(input));
        std::shared_ptr<SpStream> data;
        SpStream* record = &in;
        if (o.unpack) {
            data = UnpackOrFail(in);
            record = data.get();
        }
        SpObjectPtr value = DecodeOrFail(*m, type, *record);
        if (c == "decode") return DumpJson(ToJson(value.get())) + "\n";
        std::string text;
        SprotoUtil::DumpObject(value.get(), 0, text);
        if (text.empty() || text.back() != '\n') text += '\n';
        return text;
    }
    if (c == "pack" || c == "unpack") {
        SpStream in = StreamOf(ParseHex(input));
        if (c == "pack") return ContentHex(*SpPacker::Pack(&in)) + "\n";
        return ContentHex(*UnpackOrFail(in)) + "\n";
    }
    if (c == "request") {
        auto rpc = MakeRpc(o);
        const std::string& proto = o.Need("proto");
        int32_t session = 0;
        if (auto it = o.values.find("session"); it != o.values.end()) {
            try {
                size_t used = 0;
                long long v = std::stoll(it->second, &used, 10);
                if (used != it->second.size() || v < INT32_MIN || v > INT32_MAX) throw std::out_of_range("");
                session = static_cast<int32_t>(v);
            } catch (const std::exception&) {
                throw ToolError(
                    fmt::format("invalid session \"{0}\": expected a 32-bit integer", it->second));
            }
        }
        auto protocol = rpc->attachTypeManager()->GetProtocolByName(proto);
        if (!protocol) throw ToolError(fmt::format("unknown protocol {0}", proto));
        SpObjectPtr value;
        if (input.find_first_not_of(" \t\r\n\v\f") != std::string::npos)
            value = ReadValue(input, o.extended, rpc->attachTypeManager().get(), protocol->Request.get());
        if (value && !protocol->Request)
            throw ToolError(fmt::format("protocol {0} has no request type", proto));
        if (value) CheckValue(*rpc->attachTypeManager(), *protocol->Request, *value);
        try {
            return ContentHex(*rpc->Request(proto, value.get(), session)) + "\n";
        } catch (const SpRpcError&) {
            throw ToolError(fmt::format("cannot encode the value as {0}.request", proto));
        }
    }
    if (c == "dispatch") {
        auto rpc = MakeRpc(o);
        SpStream in = StreamOf(ParseHex(input));
        // The header's session, for the answer when the envelope does not know the message.
        int32_t session = 0;
        {
            auto unpacked = UnpackOrFail(in);
            SpObjectPtr header;
            try {
                header = rpc->hostTypeManager()->Codec().Decode(rpc->headerType().get(), unpacked.get());
            } catch (const SpStreamError&) {
                throw ToolError("truncated data: the package header ends early");
            }
            if (!header) throw ToolError("the package header does not decode");
            if (auto s = (*header)["session"]; s && s->IsInt()) session = s->AsInt();
        }
        std::shared_ptr<SpRpcResult> result;
        try {
            result = rpc->Dispatch(&in);
        } catch (const SpStreamError&) {
            throw ToolError("truncated data: the message record ends early");
        }
        Json out;
        static const char* kOps[] = {"Request", "Response", "Unknown"};
        out["op"] = result ? kOps[static_cast<int>(result->Op)] : "Unknown";
        out["session"] = result ? result->Session : session;
        out["protocol"] = result && result->Protocol ? Json(result->Protocol->Name) : Json(nullptr);
        out["value"] = result ? ToJson(result->Arg.get()) : Json(nullptr);
        return DumpJson(out) + "\n";
    }
    throw ToolError(fmt::format("unknown command \"{0}\"", c));
}

}  // namespace

int main(int argc, char** argv) {
    // Library log lines would mix with the tool's own output.
    Engine::Debug::SetConsoleOutput(false);
    if (argc == 2 && (std::strcmp(argv[1], "help") == 0 || std::strcmp(argv[1], "--help") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    try {
        Options o = ParseArgs(argc, argv);
        std::string input = ReadAll(std::cin);
        std::string output = Run(o, input);
        std::fwrite(output.data(), 1, output.size(), stdout);
        return std::fflush(stdout) == 0 ? 0 : 2;
    } catch (const ToolError& e) {
        std::fprintf(stderr, "sproto: %s\n", e.what());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "sproto: %s\n", e.what());
    }
    return 2;
}
