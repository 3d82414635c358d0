/*
 * Turns a configuration table into a Lua table of its rows. Loading by name parses the document
 * and hands it to the converter, which builds the rows on the Lua stack, so the pushes and sets
 * must stay in step.
 */
#include "config/bridge/ConfigToLua.h"

#include <string>

#include "config/XMLUtil.h"
#include "luahost/LuaManager.h"
#include "runtime/GameLogger.h"

Engine::Lua::LuaTable ConfigToLua::ReadXMLConfigFile(const std::string& fileName) {
    XmlDocumentPtr doc = XMLUtil::GetEssentialXmlCfg(fileName);
    if (!doc) {
        GameLogger::LogError("ReadXMLConfigFile doc is nil ... " + fileName);
        return {};
    }
    return ReadXMLDoc(*doc);
}

Engine::Lua::LuaTable ConfigToLua::ReadXMLDoc(const pugi::xml_document& document) {
    Hollin::LuaManager* host = Hollin::LuaManager::IfMade();
    Engine::Lua::LuaTable table = host ? host->CreateLuaTable(0, 0) : Engine::Lua::LuaTable();
    lua_State* L = table.state();
    if (!L || !lua_checkstack(L, 4)) {
        GameLogger::LogError("Util ReadXMLDoc create lua table failed....");
        return {};
    }
    const int top = lua_gettop(L);
    table.Push(L);
    std::size_t index = 0;
    for (const pugi::xml_node& item : XMLUtil::ItemElements(document)) {
        // Counted before the skip, so a row without attributes still uses up its number: with the
        // second of three rows bare, the keys are "1" and "3".
        ++index;
        if (!item.first_attribute()) continue;
        const std::string key = std::to_string(index);
        lua_pushlstring(L, key.data(), key.size());
        lua_newtable(L);
        for (pugi::xml_attribute attr = item.first_attribute(); attr; attr = attr.next_attribute()) {
            lua_pushstring(L, attr.name());
            lua_pushstring(L, attr.value());
            lua_rawset(L, -3);
        }
        lua_rawset(L, -3);
    }
    lua_settop(L, top);
    return table;
}
