#pragma once

#include <pugixml.hpp>
#include <string>

#include "engine/lua/LuaTable.h"

// The table readers the scripts reach as Hollin.Util.ReadXMLConfigFile and Hollin.Util.ReadXMLDoc:
// a table of the configuration bundle as a Lua table of its rows.
class ConfigToLua {
public:
    // ReadXMLDoc of the table from the configuration bundle; an empty handle (nil) when it cannot be
    // read (logged).
    static Engine::Lua::LuaTable ReadXMLConfigFile(const std::string& fileName);
    // A new table of the Lua host's state: for the i-th "item" element (from 1) that has attributes,
    // the key "i" (a string) holds a table of its attributes, name to text. An empty handle (nil, and
    // a log line) when there is no state to make it in.
    static Engine::Lua::LuaTable ReadXMLDoc(const pugi::xml_document& document);
};
