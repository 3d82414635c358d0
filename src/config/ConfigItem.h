#pragma once

#include <string>
#include <string_view>

#include "config/ObjectParser.h"

namespace pugi {
class xml_node;
}

// One row of a configuration table.
class IConfigItem {
public:
    virtual ~IConfigItem() = default;
    // The row's key in its table.
    virtual std::string GetKey() const = 0;
    // Fills the row from its element; false when a cell did not convert.
    virtual bool Parse(const pugi::xml_node& element) = 0;
};

// The base of every row type. A row type publishes its fields (configType) and names its key; the
// columns of its element fill the fields of the same names.
class ConfigItem : public IConfigItem {
public:
    // Joins the parts of a key composed of several fields.
    static constexpr std::string_view KeySpan = "_";

    std::string GetKey() const override = 0;
    // Called after every parse, also after a failed one: rows derive their computed fields here.
    virtual void OnItemParsed() {}
    // ObjectParser::Parse with the row's own type, then OnItemParsed; true when every cell converted.
    bool Parse(const pugi::xml_node& element) override;

    // The fields this row type publishes.
    virtual const ConfigType& configType() const = 0;
};
