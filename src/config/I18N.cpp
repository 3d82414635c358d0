/*
 * Keeps a table of numbered texts in a map and builds display strings from it. Init fetches the
 * table's reader and hands it to Load, which fills the map and sets the initialised flag; until
 * that succeeds, lookups find nothing and give empty text. The language is asked of LanguageMgr at
 * each lookup, so changing it needs no reload. The composing methods take their texts from
 * GetString and send composite formats through Format, which logs a format error instead of
 * passing it on.
 */
#include "config/I18N.h"

#include <charconv>
#include <memory>

#include "config/LanguageMgr.h"
#include "config/XMLUtil.h"
#include "engine/core/Services.h"
#include "runtime/GameLogger.h"

namespace {

constexpr std::string_view kSpace = " \t\n\r\f\v";

std::string_view Trim(std::string_view s) {
    const auto first = s.find_first_not_of(kSpace);
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(kSpace);
    return s.substr(first, last - first + 1);
}

// A whole decimal integer with an optional sign.
bool ParseInt32(std::string_view s, int32_t& out) {
    // from_chars reads a minus sign but not a plus, so the plus is taken off first.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    // The end check refuses trailing characters: "12a" leaves 12 in out but answers false, so out
    // counts only after true.
    return ec == std::errc() && end == s.data() + s.size();
}

std::vector<std::string_view> Split(std::string_view s, char sep) {
    // Empty parts are kept: "a;;b" split at ';' gives "a", "" and "b", and empty text gives one
    // empty part. The views point into the caller's text, which must outlive them.
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const auto at = s.find(sep, start);
        if (at == std::string_view::npos) {
            parts.push_back(s.substr(start));
            return parts;
        }
        parts.push_back(s.substr(start, at - start));
        start = at + 1;
    }
}

}  // namespace

I18N& I18N::instance() {
    return Engine::Services::Get<I18N>([] { return new I18N(); }, nullptr,
                                       Engine::Services::Lifetime::Process);
}

void I18N::Init() {
    if (m_isInited) return;
    // The old texts go before the reader is fetched, so a failed reload leaves none.
    m_i18nCfg.clear();
    std::unique_ptr<XmlReader> reader = XMLUtil::GetXmlCfgByReader(kTableName);
    if (reader) Load(*reader);
}

bool I18N::Load(XmlReader& reader) {
    m_isInited = false;
    m_i18nCfg.clear();
    try {
        while (reader.Read()) {
            if (XMLUtil::filterElement(reader)) continue;
            I18NCfgItem item = I18NCfgItem::Read(reader);
            // The first row of a number wins, as in the other tables.
            m_i18nCfg.try_emplace(item.id, std::move(item));
        }
    } catch (const std::exception& e) {
        // A damaged table gives no texts rather than some of them; a later Init tries again.
        GameLogger::LogError(std::string("I18N Init error, exp: ") + e.what() + " path: " + kTableName);
        m_i18nCfg.clear();
        return false;
    }
    m_isInited = true;
    return true;
}

void I18N::Reload() {
    // Init returns at once while the flag is set, so it is cleared first.
    m_isInited = false;
    Init();
}

std::string I18N::GetString(int32_t key) const {
    const auto it = m_i18nCfg.find(key);
    if (it == m_i18nCfg.end()) return {};
    return it->second.Text(LanguageMgr::instance().language);
}

std::string I18N::Format(std::string_view format, std::span<const Composite::Arg> args) {
    try {
        return Composite::Format(format, args);
    } catch (const Composite::FormatError& e) {
        GameLogger::LogError(std::string("I18N format error, exp: ") + e.what() +
                             " format: " + std::string(format));
        return std::string(format);
    }
}

std::string I18N::getResString(int32_t key, const std::vector<Composite::Arg>& args) const {
    return Format(GetString(key), args);
}

std::string I18N::getResString(const std::vector<bool>& indices,
                               const std::vector<std::string>& values) const {
    if (indices.size() != values.size()) return {};
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!indices[i]) {
            out += values[i];
            continue;
        }
        int32_t number = 0;
        // A flagged value that is no number names no text.
        if (ParseInt32(Trim(values[i]), number)) out += GetString(number);
    }
    return out;
}

std::string I18N::getSeparateResString(int32_t key, int32_t key2, char sp1, char sp2,
                                       bool default_output) const {
    // Held in a local because the pieces below are views into it.
    const std::string text = GetString(key);
    if (text.empty()) return {};
    for (std::string_view piece : Split(text, sp1)) {
        const auto parts = Split(Trim(piece), sp2);
        // Exactly two parts are needed, so with sp2 ':' a piece such as "2:a:b" is passed over.
        // For key2 2, "1:first; 2:second" gives "second".
        if (parts.size() != 2) continue;
        int32_t number = 0;
        // A variant whose name is no number is passed over.
        if (ParseInt32(Trim(parts[0]), number) && number == key2) return std::string(Trim(parts[1]));
    }
    if (!default_output) return text;
    const Composite::Arg value = Composite::ToArg(key2);
    return Format(GetString(kMissingVariantText), {&value, 1});
}
