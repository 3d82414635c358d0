/*
 * Turns JSON text into sproto message values and back, and loads the schemas that describe them.
 * Reading goes in two steps: a SAX builder makes the value tree without knowing any type, then,
 * where a type is known, a second walk along tree and schema gives decimal fields the digits as
 * they were written. A separate walk compares a finished value with its type and collects what
 * does not fit as readable lines, each with the path to the member. Bytes have no JSON form of
 * their own, so both directions use an object with the single member "$bytes" holding hex.
 * Malformed text and unreadable schemas are thrown as Error, whereas misfits between value and
 * type are returned as a list.
 */
#include "SprotoJson.h"

#include <fmt/format.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include "sproto/SpCodec.h"
#include "sproto/SpDecimal.h"
#include "sproto/SpProtoParser.h"
#include "sproto/SpTypeManager.h"

namespace SprotoJson {

namespace {

using ToolError = Error;

// Bounds the builder's stack and with it the recursion of the functions that later walk a tree
// read here, since they go one call deeper per level. The message in Open spells the number out,
// so change both together.
constexpr int kMaxJsonDepth = 1000;

// Hands the grammar's skipped text to the caller's function.
class WarningForwarder : public SpProtoParserListener {
public:
    // Keeps a reference, not a copy, so the function must outlive the forwarder.
    explicit WarningForwarder(const WarningFn& onWarning) : m_onWarning(onWarning) {}
    void OnNewType(std::shared_ptr<SpType>) override {}
    void OnNewProtocol(std::shared_ptr<SpProtocol>) override {}
    void OnWarning(std::size_t line, const std::string& problem) override {
        // An empty function is allowed and means the warnings are dropped.
        if (m_onWarning) m_onWarning(line, problem);
    }

private:
    const WarningFn& m_onWarning;
};

// A fixed set that does not depend on the locale and, unlike std::isspace, is defined for negative
// char values.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

}  // namespace

// Reads digits in pairs, with white space allowed anywhere, even inside a pair. For "4 a", high
// becomes 4, the space is skipped, and the a completes the byte as 4 * 16 + 10 = 74. Empty text
// gives an empty vector.
std::vector<uint8_t> ParseHex(const std::string& text, const char* what) {
    std::vector<uint8_t> out;
    // The first digit of an unfinished pair, or -1 when none is waiting; 0 cannot mark that, as it
    // is a valid digit.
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
    // A digit without its partner is refused rather than padded: "abc" yields 0xab and leaves 12
    // waiting here.
    if (high >= 0) throw ToolError(fmt::format("invalid hex in {0}: odd number of digits", what));
    return out;
}

// Two lower-case digits per byte with no separators, high half first, which ParseHex reads back to
// the same bytes: 74 becomes "4a".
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

namespace {

// Builds the message value straight from the JSON text, so that every number with a fraction keeps the
// text it was written as: a decimal field takes that text exactly (1.0049999999999999 at two places is
// 100.49999999999999, which rounds to 100), where going through a double would have made it 1.005.
class ValueBuilder : public nlohmann::json_sax<Json> {
public:
    explicit ValueBuilder(bool fractions) : m_fractions(fractions) {}

    // Stays null until the outermost value is complete. A document that is just null leaves it
    // null too, so callers must test it before use.
    SpObjectPtr root;
    // The text of every number with a fraction, by the value made for it.
    std::map<const SpObject*, std::string> texts;

    bool null() override { return Put(nullptr); }
    bool boolean(bool v) override { return Put(std::make_shared<SpObject>(v)); }
    // The parser calls this for negative integers and number_unsigned for the rest. Both pick the
    // 32-bit kind when the value fits and the 64-bit kind otherwise, so -2147483648 is an Int and
    // -2147483649 a Long.
    bool number_integer(number_integer_t v) override {
        if (v >= INT32_MIN && v <= INT32_MAX) return Put(std::make_shared<SpObject>(static_cast<int32_t>(v)));
        return Put(std::make_shared<SpObject>(static_cast<int64_t>(v)));
    }
    bool number_unsigned(number_unsigned_t v) override {
        if (v <= static_cast<uint64_t>(INT32_MAX))
            return Put(std::make_shared<SpObject>(static_cast<int32_t>(v)));
        // The upper half of the unsigned range has no signed 64-bit counterpart:
        // 9223372036854775807 passes, and one more is refused instead of wrapping to a negative
        // number.
        if (v <= static_cast<uint64_t>(INT64_MAX))
            return Put(std::make_shared<SpObject>(static_cast<int64_t>(v)));
        throw ToolError(fmt::format("invalid JSON: the integer {0} does not fit 64 bits", v));
    }
    bool number_float(number_float_t v, const string_t& text) override {
        // Numbers with a fraction exist only for the extended dialect's double and decimal fields.
        if (!m_fractions) throw ToolError(fmt::format("invalid JSON: the number {0} has a fraction", text));
        // Both forms are kept because the field's type is not known yet: a double field uses this
        // value, and a decimal field later takes the text.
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
        // Only remembered here; Put uses it once the value is complete. A nested object has a
        // frame of its own, so its keys do not overwrite this one.
        m_stack.back().key = k;
        return true;
    }
    bool end_object() override {
        // The frame leaves the stack before Put runs, so that the finished value lands in its
        // parent, or in root when there is none.
        Frame frame = std::move(m_stack.back());
        m_stack.pop_back();
        // Only an object with this single member stands for bytes: {"$bytes": "4a4b"} becomes the
        // two bytes 74 and 75. With a second member beside it, the object stays an ordinary table.
        if (frame.members.size() == 1 && frame.members[0].first == "$bytes") {
            const SpObject* hex = frame.members[0].second.get();
            if (!hex || !hex->IsString()) throw ToolError("invalid JSON: \"$bytes\" must hold a hex string");
            return Put(std::make_shared<SpObject>(ParseHex(*hex->AsString(), "$bytes")));
        }
        auto table = std::make_shared<SpObject>(ArgType::Table, std::initializer_list<SpArg>{});
        // A null member is left out, so it reads the same as a member that was never written. With
        // {"a": 1, "a": null} the last value wins and a is absent.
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
        // Unlike in objects, nulls stay as null elements here, so later elements keep their index.
        for (auto& e : frame.elements)
            list->AsArray()->push_back(std::move(e));
        return Put(std::move(list));
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
        // Throws instead of returning false, which is why the callers of sax_parse do not look at
        // its result.
        throw ToolError(fmt::format("invalid JSON: {0}", e.what()));
    }

private:
    // A container that is still open. An object fills key and members, an array fills elements;
    // isObject says which of them count.
    struct Frame {
        bool isObject = false;
        std::string key;
        // An object's members in the order written; a repeated name keeps its place and takes the
        // last value, as a JSON reader does.
        std::vector<std::pair<std::string, SpObjectPtr>> members;
        std::vector<SpObjectPtr> elements;
    };

    void Open(bool isObject) {
        // Tested before the push: the 1000th open container is accepted and the 1001st refused.
        if (m_stack.size() >= kMaxJsonDepth)
            throw ToolError("invalid JSON: nested more than 1000 levels deep");
        m_stack.push_back({});
        m_stack.back().isObject = isObject;
    }

    bool Put(SpObjectPtr value) {
        // No container is open, so this is the outermost value.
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
    // Walks value and type side by side and changes the tree in place. A value that is not a table
    // is left alone; telling the user about it is up to CheckMembers.
    auto table = value.AsTable();
    if (!table) return;
    // Gives a string value with the recorded text, or null when there is none. Integers have no
    // recorded text, so a 3 in a decimal field stays an integer.
    auto written = [&](const SpObjectPtr& v) -> SpObjectPtr {
        const auto it = v ? texts.find(v.get()) : texts.end();
        return it == texts.end() ? nullptr : std::make_shared<SpObject>(it->second);
    };
    // Replacements are gathered first and set after the loop, so the table is not modified while
    // it is being iterated.
    std::vector<std::pair<std::string, SpObjectPtr>> replaced;
    for (const auto& [key, member] : *table) {
        const SpField* f = type.GetFieldByName(key);
        if (!f || !f->Type || !member) continue;
        if (f->IsDecimal && !f->IsArray) {
            if (SpObjectPtr text = written(member)) replaced.emplace_back(key, std::move(text));
        } else if (f->IsDecimal) {
            if (auto list = member->AsArray()) {
                // Array elements can be swapped directly, because assigning to a slot does not
                // change the list being iterated.
                for (auto& e : *list)
                    if (SpObjectPtr text = written(e)) e = std::move(text);
            }
        } else if (!m.IsBuildinType(f->Type)) {
            if (!f->IsArray) {
                UseWrittenDecimals(m, *f->Type, *member, texts);
            } else if (auto map = member->IsTable() ? member->AsTable() : nullptr) {
                // Records of an array field may also arrive as an object, one record per key; the
                // keys play no part here, only the records are visited.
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

// Built-in types are recognised by pointer, so the field must come from the schema held by this
// same manager; otherwise an integer would be called a record. The field's type must not be null,
// which CheckMembers rules out before calling.
std::string FieldKind(const SpTypeManager& m, const SpField& f) {
    const SpType* t = f.Type;
    std::string name = t == m.Integer().get()   ? "integer"
                       : t == m.Boolean().get() ? "boolean"
                       : t == m.String().get()  ? "string"
                       : t == m.Bytes().get()   ? "bytes"
                       : t == m.Double().get()  ? "double"
                                                : "record " + t->Name;
    // Replaces the plain name, so an array of decimals with two places reads "an array of
    // integer(2)".
    if (f.IsDecimal) name = fmt::format("integer({0})", f.DecimalPlaces);
    // Comes before the array test because a map field counts as an array too and would otherwise
    // lose its key in the description.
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
        // The path grows with the recursion: "player", then "player.items", then
        // "player.items[2]", then "player.items[2].name".
        const std::string at = path.empty() ? key : path + "." + key;
        const SpField* f = type.GetFieldByName(key);
        if (!f) {
            problems.push_back(fmt::format("{0}: {1} has no field {2}", at, type.Name, key));
            continue;
        }
        // Must come before the checks below, which need the type. After any problem the loop moves
        // on to the next member, so one call reports several misfits but does not look inside a
        // member already reported.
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
            // A trial run of the scaling: the scaled number is thrown away, and only the fault
            // matters.
            int64_t scaled = 0;
            if (const SpDecimal::Fault fault = SpDecimal::Scale(*member, f->DecimalPlaces, scaled);
                fault != SpDecimal::Fault::None)
                problems.push_back(fmt::format("{0}: the decimal field cannot hold the value: {1}", at,
                                               SpDecimal::Reason(fault, f->DecimalPlaces)));
            continue;
        }
        // Built-in values have no members to descend into; from here on the field holds records.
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
        // The index counts from 0 and includes null elements, which are skipped but still move the
        // numbers along, so a reported [2] is the third element as written.
        for (size_t i = 0; list && i < list->size(); ++i) {
            const SpObject* e = (*list)[i].get();
            if (e) CheckMembers(m, *f->Type, *e, fmt::format("{0}[{1}]", at, i), problems);
        }
    }
}

}  // namespace

// An empty result means that the walk found nothing to report. The empty path makes top-level
// members appear by their bare name.
std::vector<std::string> Problems(const SpTypeManager& m, const SpType& type, const SpObject& value) {
    std::vector<std::string> problems;
    CheckMembers(m, type, value, "", problems);
    return problems;
}

// Recurses through tables and arrays. A null pointer becomes JSON null, which keeps the positions
// of null array elements.
Json ToJson(const SpObject* obj) {
    if (!obj) return nullptr;
    switch (obj->Type()) {
        case ArgType::Table: {
            Json out = Json::object();
            if (auto dict = obj->AsSpDict()) {
                // Keys and values are parallel lists that share an index. A null value is left out
                // in this branch, while the plain table branch below writes it as null.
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
            // The same shape that end_object recognises, so bytes written here are read back as
            // bytes and not as a string.
            return Json{{"$bytes", ToHex(b.data(), b.size())}};
        }
        default:
            // Whatever kind is left is written only if it holds a double; anything else becomes
            // null.
            if (const auto* d = std::get_if<double>(&obj->Value())) return *d;
            return nullptr;
    }
}

std::string DumpJson(const Json& j) {
    // Compact, on a single line, with non-ASCII characters written as they are. The replace
    // handler puts U+FFFD in place of invalid UTF-8, where the default would throw on a string
    // holding arbitrary bytes.
    return j.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The message value of a JSON object; with a type, decimal fields take their numbers as written.
SpObjectPtr ReadValue(const std::string& text, bool fractions, const SpTypeManager* m, const SpType* type) {
    ValueBuilder builder(fractions);
    Json::sax_parse(text, &builder);
    // This also refuses a top-level {"$bytes": ...}, because the builder has already turned it
    // into bytes, which are not a table.
    if (!builder.root || !builder.root->IsTable())
        throw ToolError("invalid JSON: the value must be an object");
    // Without a type there is no telling which fields are decimal, so their numbers stay doubles.
    if (m && type && !builder.texts.empty()) UseWrittenDecimals(*m, *type, *builder.root, builder.texts);
    return builder.root;
}

// For an object whose members each have a type of their own: typeOf is asked by member name, and a
// null answer leaves that member as it was read.
SpObjectPtr ReadMembers(const std::string& text, bool fractions, const SpTypeManager& m,
                        const std::function<const SpType*(const std::string& name)>& typeOf) {
    ValueBuilder builder(fractions);
    Json::sax_parse(text, &builder);
    if (!builder.root || !builder.root->IsTable())
        throw ToolError("invalid JSON: the value must be an object");
    // With no fractions in the text typeOf is never called, so callers cannot count on it to see
    // or check each name.
    if (builder.texts.empty()) return builder.root;
    if (auto table = builder.root->AsTable()) {
        for (const auto& [name, member] : *table) {
            const SpType* type = typeOf(name);
            if (type && member && member->IsTable()) UseWrittenDecimals(m, *type, *member, builder.texts);
        }
    }
    return builder.root;
}

std::string WarningLine(const std::string& shownAs, std::size_t line, const std::string& problem) {
    return fmt::format("sproto: warning: {0} line {1}: {2}", shownAs, line, problem);
}

// The text is parsed twice, both times with the same dialect. Warnings can therefore reach the
// caller before a later line makes the parse fail. An exception thrown by onWarning is also caught
// here and reported as an invalid schema.
std::shared_ptr<SpTypeManager> ParseSchema(const std::string& text, const std::string& shownAs, bool extended,
                                           const WarningFn& onWarning) {
    const SpSchemaDialect dialect = extended ? SpSchemaDialect::Extended : SpSchemaDialect::Base;
    try {
        // A first pass of the parser alone, for its warnings: the import keeps its own for the log.
        WarningForwarder forwarder(onWarning);
        SpProtoParser(forwarder, dialect).Parse(text);
        return SpTypeManager::Import(text, dialect);
    } catch (const std::exception& e) {
        throw Error(fmt::format("invalid schema {0}: {1}", shownAs, e.what()));
    }
}

std::shared_ptr<SpTypeManager> LoadSchema(const std::string& path, bool extended,
                                          const WarningFn& onWarning) {
    // Binary mode keeps the bytes as stored, with no translation of line ends.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error(fmt::format("cannot read schema file {0}: {1}", path, std::strerror(errno)));
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reaching the end of the file does not set bad(), so this catches only a read that broke off,
    // which would otherwise pass on a truncated schema.
    if (in.bad()) throw Error(fmt::format("cannot read schema file {0}", path));
    return ParseSchema(text, path, extended, onWarning);
}

}  // namespace SprotoJson
