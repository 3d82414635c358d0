/*
 * Loads one JSON object of settings and looks values up by plain or dotted name. Load replaces the
 * stored tree only once the text has parsed and proved to be an object, so a failed load leaves
 * the earlier settings in place. The typed getters go through Find, return the default when it
 * gives null, and throw when the value has another type. Overrides are stored under their whole
 * name at the top level, where Find looks first, so they win over nested values.
 */
#include "engine/core/Settings.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include <nlohmann/json.hpp>

#include "engine/core/JsonKind.h"

namespace Engine {

namespace {

struct TextPosition {
    std::size_t line = 1;
    std::size_t column = 1;
};

// Line and column (1-based, column in bytes) of a byte offset; an offset past the end is the end.
TextPosition PositionOf(const std::string& text, std::size_t offset) {
    offset = std::min(offset, text.size());
    TextPosition pos;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++pos.line;
            lineStart = i + 1;
        }
    }
    pos.column = offset - lineStart + 1;
    return pos;
}

// The parser's own words without its exception-id prefix and its own position, which counts
// differently (it restarts the column on every line feed it has read, including the offending one).
std::string ParserReason(const nlohmann::json::parse_error& e) {
    std::string what = e.what();
    // The words with a space do not match the "parse_error" of the id prefix. The first ": " after
    // them ends the parser's position, and what follows is the reason; without either mark the
    // text is kept whole.
    const std::size_t marker = what.find("parse error");
    if (marker != std::string::npos) {
        const std::size_t colon = what.find(": ", marker);
        if (colon != std::string::npos) what.erase(0, colon + 2);
    }
    // The message must stay one line whatever bytes the file holds.
    for (char& c : what) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8
        // text would be blanked.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    }
    return what;
}

std::string Located(const std::string& file, TextPosition pos, const std::string& reason) {
    std::ostringstream out;
    out << file << ": line " << pos.line << ", column " << pos.column << ": " << reason;
    return out.str();
}

std::string ReadWhole(const std::string& file) {
    // Binary mode keeps line ends untranslated, so the parser's byte offsets fit the file.
    std::ifstream in(file, std::ios::binary);
    if (!in) throw StartupError(file + ": cannot open the settings file: " + std::strerror(errno));
    std::ostringstream content;
    // An empty file sets the fail bit on `content`, not on `in`, so it passes as an empty string
    // and the parser reports it.
    content << in.rdbuf();
    if (in.bad()) throw StartupError(file + ": cannot read the settings file");
    return content.str();
}

}  // namespace

Settings& Settings::instance() {
    static Settings settings;
    return settings;
}

Settings::Settings() : m_root(std::make_unique<nlohmann::json>()) {}
Settings::~Settings() = default;

// Replaces everything held, overrides included, so overrides belong after the load. A missing file
// is no error: it leaves no settings but keeps the name for messages.
void Settings::Load(const std::string& file) {
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    // Tested before `ec`, which may be set for a missing path as well.
    if (status.type() == std::filesystem::file_type::not_found) {
        Clear();
        m_file = file;
        return;
    }
    if (ec) throw StartupError(file + ": cannot read the settings file: " + ec.message());
    if (status.type() == std::filesystem::file_type::directory) {
        throw StartupError(file + ": the settings file is a folder");
    }

    const std::string content = ReadWhole(file);
    nlohmann::json root;
    try {
        root = nlohmann::json::parse(content);
    } catch (const nlohmann::json::parse_error& e) {
        // The parser counts the offending byte itself, so the offset of that byte is one less.
        const std::size_t offset = e.byte > 0 ? e.byte - 1 : 0;
        throw StartupError(Located(file, PositionOf(content, offset), ParserReason(e)));
    } catch (const nlohmann::json::exception& e) {
        // A number beyond what a double holds (1e999) is reported apart from syntax errors.
        throw StartupError(file + ": a number is out of range: " + e.what());
    }
    if (!root.is_object()) {
        std::size_t first = content.find_first_not_of(" \t\r\n");
        // A byte-order mark is skipped by the parser; point at the value after it.
        if (content.compare(0, 3, "\xEF\xBB\xBF") == 0) first = content.find_first_not_of(" \t\r\n", 3);
        throw StartupError(
            Located(file, PositionOf(content, first),
                    std::string("the settings must be one JSON object, not ") + JsonKind(root)));
    }
    *m_root = std::move(root);
    m_file = file;
}

// Leaves a null rather than an empty object; the readers check for an object and treat this as no
// settings.
void Settings::Clear() {
    *m_root = nullptr;
    m_file.clear();
}

const nlohmann::json* Settings::Find(std::string_view key) const {
    if (!m_root->is_object()) return nullptr;
    const auto top = m_root->find(key);
    // A top-level null hides a nested value too: after overriding "a.b" with null, Find answers
    // null even if a holds b.
    if (top != m_root->end()) return top->is_null() ? nullptr : &*top;

    const nlohmann::json* node = m_root.get();
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = key.find('.', start);
        // "a.b.c" is read as "a" from 0, "b" from 2 and "c" from 4, where no dot is left and the
        // value is returned.
        const std::string_view segment = key.substr(start, dot == std::string_view::npos ? dot : dot - start);
        const auto it = node->find(segment);
        if (it == node->end() || it->is_null()) return nullptr;
        if (dot == std::string_view::npos) return &*it;
        // A missing step counts as an absent setting, but a step of the wrong kind throws: with a
        // set to 5, reading "a.b" says that "a" must be an object. This also ensures that the next
        // find works on an object.
        if (!it->is_object()) {
            const std::string_view prefix = key.substr(0, dot);
            throw SettingsError(m_file + ": setting \"" + std::string(key) + "\" cannot be read: \"" +
                                std::string(prefix) + "\" must be an object, not " + JsonKind(*it));
        }
        node = &*it;
        start = dot + 1;
    }
}

// Always throws, so the getters go on after it only with a value of the right type.
void Settings::WrongType(std::string_view key, const nlohmann::json& value, const char* expected) const {
    throw SettingsError(m_file + ": setting \"" + std::string(key) + "\" must be " + expected + ", not " +
                        JsonKind(value));
}

void Settings::Override(std::string_view key, std::string_view text) {
    if (key.empty()) throw SettingsError("a setting needs a name");
    // Parses without exceptions. 5 becomes a number and true a boolean; hello is not JSON and [1]
    // is an array, so both are stored as the text itself.
    nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded() || value.is_object() || value.is_array()) value = std::string(text);
    if (!m_root->is_object()) *m_root = nlohmann::json::object();
    (*m_root)[std::string(key)] = std::move(value);
}

bool Settings::Has(std::string_view key) const {
    return Find(key) != nullptr;
}

std::string Settings::GetString(std::string_view key, std::string_view defaultValue) const {
    const nlohmann::json* value = Find(key);
    if (!value) return std::string(defaultValue);
    if (!value->is_string()) WrongType(key, *value, "a string");
    return value->get_ref<const std::string&>();
}

std::int64_t Settings::GetInt(std::string_view key, std::int64_t defaultValue) const {
    const nlohmann::json* value = Find(key);
    if (!value) return defaultValue;
    // The parser stores non-negative integers as unsigned, so they are checked here:
    // 9223372036854775808 throws instead of turning negative.
    if (value->is_number_unsigned()) {
        const auto u = value->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            throw SettingsError(m_file + ": setting \"" + std::string(key) +
                                "\" is too large for a 64-bit signed integer");
        }
        return static_cast<std::int64_t>(u);
    }
    // 3.0 parses as floating point and is refused here, although its value is whole.
    if (!value->is_number_integer()) WrongType(key, *value, "an integer");
    return value->get<std::int64_t>();
}

double Settings::GetDouble(std::string_view key, double defaultValue) const {
    const nlohmann::json* value = Find(key);
    if (!value) return defaultValue;
    // Integers pass as well, so a setting written as 3 reads as 3.0.
    if (!value->is_number()) WrongType(key, *value, "a number");
    return value->get<double>();
}

bool Settings::GetBool(std::string_view key, bool defaultValue) const {
    const nlohmann::json* value = Find(key);
    if (!value) return defaultValue;
    if (!value->is_boolean()) WrongType(key, *value, "a boolean");
    return value->get<bool>();
}

// Returns a copy, and a JSON null when the setting is absent.
nlohmann::json Settings::Value(std::string_view key) const {
    const nlohmann::json* value = Find(key);
    return value ? *value : nlohmann::json();
}

// Lists top-level names only, so a dotted name appears just when it is itself a top-level key, as
// an override makes it. Nulls are left out, in line with Has.
std::vector<std::string> Settings::Names() const {
    std::vector<std::string> names;
    if (!m_root->is_object()) return names;
    for (const auto& [name, value] : m_root->items()) {
        if (!value.is_null()) names.push_back(name);
    }
    // The object keeps its names sorted already; say so rather than rely on the container's order.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace Engine
