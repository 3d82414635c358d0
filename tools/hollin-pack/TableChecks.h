#pragma once

#include <cstddef>
#include <pugixml.hpp>
#include <string>
#include <string_view>
#include <vector>

class XmlLineIndex;

namespace Pack {

struct TableProblem {
    std::size_t line;
    std::string message;
    bool error;  // false: a warning
};

// A check of one table the game reads by name: what the game's own loader makes of each "item" row
// (cells that do not convert, keys taken twice, values the game cannot use). `lines` indexes the
// table's text, for line numbers.
using TableCheck = void (*)(const XmlLineIndex& lines, const std::vector<pugi::xml_node>& rows,
                            std::vector<TableProblem>& problems);

// The check of a table name (the bundle entry, as "resources"), or null for a table the game does
// not read by that name. Modules that add a table add its check here.
TableCheck FindTableCheck(std::string_view tableName);

}  // namespace Pack
