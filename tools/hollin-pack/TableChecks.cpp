/*
 * Checks the rows of three configuration tables and collects what is wrong with them, without
 * stopping at the first problem. FindTableCheck turns a table name into a check function, which
 * walks the row nodes and appends to the caller's list of problems. Each problem carries a line, a
 * message and a flag that is true for an error and false for a warning. The resource and audio
 * checks first parse the rows into the game's own row types through ParseRows and then test the
 * values; the text table is read attribute by attribute.
 */
#include "hollin-pack/TableChecks.h"

#include <fmt/format.h>

#include <array>
#include <map>
#include <unordered_map>
#include <utility>

#include "audio/AudioCfg.h"
#include "audio/AudioCfgItem.h"
#include "config/I18N.h"
#include "config/XMLUtil.h"
#include "resources/registry/ResourceConfigItem.h"
#include "resources/registry/ResourceManager.h"

namespace Pack {

namespace {

// The index must come from the same text the node was parsed from, since the node only knows its
// offset in that text.
std::size_t LineOf(const XmlLineIndex& lines, const pugi::xml_node& node) {
    return lines.LineOf(node.offset_debug());
}

// Remembers each key's first row; a second row of a key is an error, since the game keeps only the
// first and the later one's values are lost.
class KeyLines {
public:
    void Add(const std::string& key, std::size_t line, std::vector<TableProblem>& problems) {
        const auto [it, added] = m_first.try_emplace(key, line);
        if (!added)
            problems.push_back({line,
                                fmt::format("duplicate key \"{0}\" (first at line {1}): the game keeps "
                                            "the first row",
                                            key, it->second),
                                true});
    }

private:
    std::unordered_map<std::string, std::size_t> m_first;
};

// The warning is given per row, so a misspelt column used in 50 rows is reported 50 times.
template <class Known>
void WarnUnknownColumns(const pugi::xml_node& row, std::size_t line, std::string_view rowType, Known isKnown,
                        std::vector<TableProblem>& problems) {
    for (pugi::xml_attribute a = row.first_attribute(); a; a = a.next_attribute()) {
        if (!isKnown(std::string_view(a.name())))
            problems.push_back(
                {line,
                 fmt::format("column \"{0}\" is not a field of {1}: the game ignores it", a.name(), rowType),
                 false});
    }
}

// Rows of a ConfigItem type, parsed as ConfigFile parses them; answers each parsed row with its line.
template <class Row>
std::vector<std::pair<Row, std::size_t>> ParseRows(const XmlLineIndex& lines,
                                                   const std::vector<pugi::xml_node>& rows,
                                                   std::vector<TableProblem>& problems) {
    std::vector<std::pair<Row, std::size_t>> parsed;
    KeyLines keys;
    for (const pugi::xml_node& element : rows) {
        const std::size_t line = LineOf(lines, element);
        Row row;
        // A row that fails to parse gives this one error and is left out of the result. Its key is
        // not remembered either, so a later row with the same key is not called a duplicate.
        if (!row.Parse(element)) {
            problems.push_back({line, ObjectParser::lastError(), true});
            continue;
        }
        const ConfigType& type = row.configType();
        WarnUnknownColumns(
            element, line, type.name(), [&](std::string_view name) { return type.Find(name) != nullptr; },
            problems);
        // The key has to be read before the row is moved away below. A duplicate row is still
        // returned, so the callers check its values too.
        keys.Add(row.GetKey(), line, problems);
        parsed.emplace_back(std::move(row), line);
    }
    return parsed;
}

void CheckResources(const XmlLineIndex& lines, const std::vector<pugi::xml_node>& rows,
                    std::vector<TableProblem>& problems) {
    std::map<std::string, std::size_t> paths;
    // ParseRows finishes the whole table before this loop starts, so its problems come ahead of
    // the path problems and the list is not in line order.
    for (const auto& [row, line] : ParseRows<ResourceConfigItem>(lines, rows, problems)) {
        if (!ResourceConfigItem::InTableFormat(row.editorPath)) {
            problems.push_back({line,
                                fmt::format("editorPath \"{0}\" is outside the table format: it needs a "
                                            "\"/\" or a \".\", and no \".\" before its last \"/\"",
                                            row.editorPath),
                                true});
            // A malformed path stays out of the map: if it occurs twice, both rows are reported
            // for their format and neither as a repeat.
            continue;
        }
        const auto [it, added] = paths.try_emplace(row.editorPath, line);
        if (!added)
            problems.push_back({line,
                                fmt::format("editorPath \"{0}\" is also the path of line {1}: lookups by "
                                            "path find the first row",
                                            row.editorPath, it->second),
                                false});
    }
}

void CheckI18N(const XmlLineIndex& lines, const std::vector<pugi::xml_node>& rows,
               std::vector<TableProblem>& problems) {
    KeyLines keys;
    for (const pugi::xml_node& row : rows) {
        const std::size_t line = LineOf(lines, row);
        WarnUnknownColumns(
            row, line, "I18NCfgItem",
            [](std::string_view name) {
                // These names are written out by hand, so a new language column must be added here
                // or every row using it gets a warning.
                return name == "key" || name == "value_zh" || name == "value_zh_tw" || name == "english";
            },
            problems);
        const pugi::xml_attribute key = row.attribute("key");
        if (!key) {
            problems.push_back({line, "a row without \"key\": the game files it under -1", false});
            // Rows without a key share "-1", so the second one gets a duplicate error on top of
            // its warning, as does a row that spells out key="-1".
            keys.Add("-1", line, problems);
            continue;
        }
        try {
            // Keys are compared as numbers, so two spellings that ToInt32 reads as the same value
            // count as duplicates.
            keys.Add(std::to_string(XMLUtil::ToInt32(key.value())), line, problems);
        } catch (const XmlError& e) {
            // One such row makes the game drop the whole table.
            problems.push_back(
                {line, fmt::format("{0}: the game loads none of this table's texts", e.what()), true});
        }
    }
}

// The audio table: rows as the audio manager reads them; a music channel the manager cannot use is
// reported when it plays, so it is worth a warning here.
void CheckAudio(const XmlLineIndex& lines, const std::vector<pugi::xml_node>& rows,
                std::vector<TableProblem>& problems) {
    // The three tests are independent: a row with no name, id 0 and channel 5 yields two errors
    // and a warning.
    for (const auto& [row, line] : ParseRows<AudioCfgItem>(lines, rows, problems)) {
        if (row.name.empty()) problems.push_back({line, "a row without \"name\": nothing can play it", true});
        if (row.id <= 0)
            problems.push_back(
                {line, fmt::format("id {0} is not a resource id: the clip will not load", row.id), true});
        if (row.channel < -1 || row.channel > 3)
            problems.push_back({line,
                                fmt::format("channel {0} is not a music channel (0 to 3, or -1 for the first "
                                            "idle one): playing it as music fails",
                                            row.channel),
                                false});
    }
}

}  // namespace

// The name must match exactly. A table without a check of its own gives a null pointer, which the
// caller has to test before calling.
TableCheck FindTableCheck(std::string_view tableName) {
    static constexpr std::array<std::pair<std::string_view, TableCheck>, 3> checks = {{
        {ResourceManager::kTableName, &CheckResources},
        {I18N::kTableName, &CheckI18N},
        {AudioCfg::kTableName, &CheckAudio},
    }};
    for (const auto& [name, check] : checks) {
        if (name == tableName) return check;
    }
    return nullptr;
}

}  // namespace Pack
