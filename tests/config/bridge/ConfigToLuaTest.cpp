/*
 * Checks that XML tables become Lua tables of rows, from a parsed document and from a named table
 * in the bundle. Each result goes back into Lua, where a script turns it into sorted text that can
 * be compared exactly. LuaManager::GetInstance() has to run before a conversion can succeed;
 * without it the returned table is invalid and an error is logged.
 */
#include "config/bridge/ConfigToLua.h"

#include <gtest/gtest.h>

#include "config/ConfigFixture.h"
#include "config/XMLUtil.h"
#include "luahost/LuaManager.h"
#include "support/HostFixture.h"

namespace {

class ConfigToLuaTest : public ConfigTesting::ConfigTestOn<Testing::HostTest> {
protected:
    // The table as the scripts would see it, written out by a script.
    std::string Dump(const Engine::Lua::LuaTable& table) {
        Engine::Lua::LuaState* state = Hollin::LuaManager::GetInstance()->GetState();
        // pairs() has no fixed order, so keys and cells are sorted before joining. Each key is
        // printed with its type, which tells the string "1" from the number 1.
        state->DoString(R"(
            function dumpRows(t)
                local keys = {}
                for k in pairs(t) do keys[#keys + 1] = k end
                table.sort(keys)
                local out = {}
                for _, k in ipairs(keys) do
                    local cells = {}
                    for name, value in pairs(t[k]) do cells[#cells + 1] = name .. "=" .. value end
                    table.sort(cells)
                    out[#out + 1] = type(k) .. ":" .. k .. "{" .. table.concat(cells, ",") .. "}"
                end
                return table.concat(out, " ")
            end)");
        auto fn = state->GetFunction("dumpRows");
        auto result = fn->Call(table);
        return std::get<std::string>(result.at(0));
    }
};

TEST_F(ConfigToLuaTest, RowsByTheirNumberAsText) {
    Hollin::LuaManager::GetInstance();
    auto doc = XMLUtil::getXMLFromString(
        "<root><item id='1' name='a'/><item/><group><item id='3'/></group><other id='9'/></root>");
    Engine::Lua::LuaTable table = ConfigToLua::ReadXMLDoc(*doc);
    ASSERT_TRUE(table.valid());
    // The empty second item leaves no row, the item nested in group is found and has key 3, and
    // other is ignored.
    EXPECT_EQ(Dump(table), "string:1{id=1,name=a} string:3{id=3}");
}

TEST_F(ConfigToLuaTest, TablesFromTheBundleAndTheirFailures) {
    ShipTables({{"audioConfig.xml", "<root><item name='click' volume='0.5'/></root>"}});
    Testing::LogCapture log;
    // The table is shipped beforehand, so this failure comes from the absent Lua state and not
    // from an absent document.
    EXPECT_FALSE(ConfigToLua::ReadXMLConfigFile("audioConfig").valid());  // no Lua state yet
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "Util ReadXMLDoc create lua table failed...."));

    Hollin::LuaManager::GetInstance();
    // This row has no id attribute, and its key is still "1".
    EXPECT_EQ(Dump(ConfigToLua::ReadXMLConfigFile("audioConfig")), "string:1{name=click,volume=0.5}");
    EXPECT_FALSE(ConfigToLua::ReadXMLConfigFile("missing").valid());
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "ReadXMLConfigFile doc is nil ... missing"));
}

}  // namespace
