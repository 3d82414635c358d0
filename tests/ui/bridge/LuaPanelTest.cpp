/*
 * Checks how Lua-backed panels are shown, hidden, updated, destroyed and rebound. Tests build a
 * Lua table from a chunk, pass it through LuaPanel::ShowPanel and then drive the panel by its id
 * through PanelMgr or by stepping frames. The hooks of a recording table append to the Lua global
 * `calls`, which the tests read back as strings, so one list proves both which hooks ran and in
 * what order across panels. The Lua state belongs to the fixture and must outlive the scene, since
 * panels hold functions from it.
 */
#include "ui/bridge/LuaPanel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/lua/LuaException.h"
#include "engine/lua/LuaState.h"
#include "ui/PanelTestSupport.h"

using ::testing::ElementsAre;

namespace {

// The interface scene of the panel tests with a Lua state for the panels' tables.
class LuaPanelTest : public PanelTesting::PanelTest {
protected:
    void SetUp() override {
        PanelTest::SetUp();
        lua = std::make_unique<Engine::Lua::LuaState>();
    }
    void TearDown() override {
        // The scene goes first, while the state that owns the panels' hook functions still exists;
        // resetting the state earlier would leave them pointing into a closed one.
        PanelTest::TearDown();
        lua.reset();
    }

    // A Lua table made by a chunk that returns it.
    Engine::Lua::LuaTable Table(const std::string& chunk) {
        // A chunk that returns nothing makes at(0) throw, and one that returns something other
        // than a table makes std::get throw, so a mistyped chunk fails its test at once.
        auto results = lua->DoString(chunk);
        return std::get<Engine::Lua::LuaTable>(results.at(0));
    }
    // Going through tostring lets numbers and nil be compared as text too: a counter at three
    // reads "3", an unset global "nil".
    std::string LuaText(const std::string& expr) {
        auto r = lua->DoString("return tostring(" + expr + ")");
        return std::get<std::string>(r.at(0));
    }
    // PanelMgr.ShowPanel as scripts call it.
    BasePanel* ShowPanel(std::int32_t panelId, Engine::Lua::LuaTable luaObj, Engine::Transform* parent) {
        return LuaPanel::ShowPanel(mgr, panelId, std::move(luaObj), parent);
    }

    // A Lua panel whose hooks note themselves in the global `calls`, with what they were given.
    Engine::Lua::LuaTable RecordingPanel(const std::string& name) {
        // The name is spliced into a double-quoted Lua string, so it must hold no quotes or
        // backslashes. `calls or {}` keeps the entries of panels made earlier in the same test,
        // and `updates` is likewise one count for all recording panels.
        return Table(R"lua(
            calls = calls or {}
            local p = { panelName = ")lua" +
                     name + R"lua(" }
            function p:OnShow(t) calls[#calls + 1] = self.panelName .. ".OnShow(" .. tostring(t ~= nil) .. ")" end
            function p:RegistEvent() calls[#calls + 1] = self.panelName .. ".RegistEvent" end
            function p:OnHide() calls[#calls + 1] = self.panelName .. ".OnHide" end
            function p:UnRegistEvent() calls[#calls + 1] = self.panelName .. ".UnRegistEvent" end
            function p:Update() updates = (updates or 0) + 1 end
            return p)lua");
    }
    std::vector<std::string> Calls() {
        std::vector<std::string> out;
        // Before any recording panel is made `calls` is nil, and the fallback table gives a length
        // of 0. The length arrives as a double, and Lua's list starts at 1.
        auto n = lua->DoString("return #(calls or {})");
        for (int i = 1; i <= static_cast<int>(std::get<double>(n.at(0))); ++i)
            out.push_back(LuaText("calls[" + std::to_string(i) + "]"));
        return out;
    }

    // Made anew for each test, so `calls`, `updates` and `shown` never carry over.
    std::unique_ptr<Engine::Lua::LuaState> lua;
    PanelMgr& mgr = PanelMgr::instance();
};

TEST_F(LuaPanelTest, ShowHideShowRunsTheHooksInOrderAndTheEventsBracketTheVisibleTime) {
    BasePanel* panel = ShowPanel(7, RecordingPanel("Bag"), GlobalObjs::s_windowPanel.get());
    mgr.HidePanel(7);
    EXPECT_EQ(panel->m_state, 0);
    EXPECT_FALSE(panel->gameObject()->activeSelf());
    // The id decides: the second table is dropped and the hooks bound from "Bag" run again, which
    // is why no "Ignored" entry appears in the list.
    EXPECT_EQ(ShowPanel(7, RecordingPanel("Ignored"), GlobalObjs::s_windowPanel.get()), panel);
    EXPECT_EQ(panel->m_state, 1);
    EXPECT_THAT(Calls(), ElementsAre("Bag.OnShow(true)", "Bag.RegistEvent", "Bag.OnHide", "Bag.UnRegistEvent",
                                     "Bag.OnShow(true)", "Bag.RegistEvent"));
}

TEST_F(LuaPanelTest, APanelIsAFullSizeChildOfItsLayerNamedByItsTableAndShownOnce) {
    BasePanel* first = ShowPanel(3, RecordingPanel("Shop"), GlobalObjs::s_gamePanel.get());
    // Both the table and the parent differ here, yet id 3 is already shown, so the panel neither
    // changes layer nor takes the name "Other".
    BasePanel* again = ShowPanel(3, RecordingPanel("Other"), GlobalObjs::s_bgPanel.get());
    EXPECT_EQ(first, again);
    EXPECT_THAT(Calls(), ElementsAre("Shop.OnShow(true)", "Shop.RegistEvent")) << "already shown: no hooks";
    EXPECT_EQ(GlobalObjs::s_gamePanel->childCount(), 1);
    EXPECT_EQ(GlobalObjs::s_bgPanel->childCount(), 0);
    EXPECT_EQ(first->gameObject()->name(), "Shop");
    EXPECT_EQ(mgr.GetPanelById(3), first);
    EXPECT_EQ(mgr.GetPanelById(4), nullptr);

    auto* rect = dynamic_cast<Engine::RectTransform*>(first->transform());
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->anchorMin(), (Engine::Vector2{0, 0}));
    EXPECT_EQ(rect->anchorMax(), (Engine::Vector2{1, 1}));
    EXPECT_EQ(rect->offsetMin(), (Engine::Vector2{0, 0}));
    EXPECT_EQ(rect->offsetMax(), (Engine::Vector2{0, 0}));
    Steps(1);  // the canvas takes the screen's size in its layout pass
    EXPECT_EQ(rect->rect().width, kWidth);
    EXPECT_EQ(rect->rect().height, kHeight);
}

TEST_F(LuaPanelTest, AClassStyleTableLendsItsHooksAndNameThroughItsMetatable) {
    // The table itself is empty, so a raw lookup would find neither the name nor OnShow. Self is
    // that empty table, and self.panelName also resolves through Base.
    BasePanel* panel = ShowPanel(1, Table(R"(
        local Base = { panelName = "Inherited" }
        Base.__index = Base
        function Base:OnShow() shown = self.panelName end
        return setmetatable({}, Base))"),
                                 GlobalObjs::s_topPanel.get());
    EXPECT_EQ(panel->gameObject()->name(), "Inherited");
    EXPECT_EQ(LuaText("shown"), "Inherited");
}

TEST_F(LuaPanelTest, UpdateRunsEveryFrameOnlyWhileThePanelIsShown) {
    ShowPanel(1, RecordingPanel("P"), GlobalObjs::s_topPanel.get());
    Steps(3);
    // Three frames give exactly three updates, so showing the panel does not run Update by itself.
    EXPECT_EQ(LuaText("updates"), "3");
    mgr.HidePanel(1);
    Steps(3);
    EXPECT_EQ(LuaText("updates"), "3");
}

TEST_F(LuaPanelTest, MissingHooksAreSkippedAndAHookErrorReachesTheCallerAfterTheStateChanged) {
    BasePanel* bare = ShowPanel(1, Table("return { panelName = 'Bare' }"), GlobalObjs::s_topPanel.get());
    mgr.HidePanel(1);
    Steps(1);
    EXPECT_EQ(bare->m_state, 0);

    BasePanel* failing = nullptr;
    try {
        ShowPanel(2, Table("return { panelName = 'Bad', OnShow = function() error('boom') end }"),
                  GlobalObjs::s_topPanel.get());
        ADD_FAILURE() << "the Lua error was swallowed";
    } catch (const Engine::Lua::LuaException& e) {
        EXPECT_NE(std::string(e.what()).find("boom"), std::string::npos);
    }
    // ShowPanel threw before it could return the panel, so it is fetched by id: it was registered
    // and marked shown before OnShow ran.
    failing = mgr.GetPanelById(2);
    ASSERT_NE(failing, nullptr);
    EXPECT_EQ(failing->m_state, 1);
}

TEST_F(LuaPanelTest, HidingUnknownOrHiddenPanelsDoesNothing) {
    mgr.HidePanel(42);
    mgr.HideAllPanels();
    ShowPanel(2, RecordingPanel("B"), GlobalObjs::s_topPanel.get());
    // Shown as 2 then 1, so hiding in the order 1, 2 can't be mistaken for the order of showing.
    ShowPanel(1, RecordingPanel("A"), GlobalObjs::s_topPanel.get());
    mgr.HideAllPanels();
    mgr.HideAllPanels();
    EXPECT_THAT(Calls(), ElementsAre("B.OnShow(true)", "B.RegistEvent", "A.OnShow(true)", "A.RegistEvent",
                                     "A.OnHide", "A.UnRegistEvent", "B.OnHide", "B.UnRegistEvent"))
        << "in the order of the ids, and once";
}

TEST_F(LuaPanelTest, APanelDestroyedElsewhereIsGoneAndItsIdGetsAFreshPanel) {
    BasePanel* old = ShowPanel(5, RecordingPanel("Old"), GlobalObjs::s_topPanel.get());
    // From here `old` dangles and must not be used. Destruction runs no OnHide or UnRegistEvent,
    // as the list at the end shows, and the new panel is told apart by its name.
    Engine::Object::DestroyImmediate(old->gameObject());
    EXPECT_EQ(mgr.GetPanelById(5), nullptr);
    mgr.HidePanel(5);
    BasePanel* fresh = ShowPanel(5, RecordingPanel("New"), GlobalObjs::s_topPanel.get());
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->gameObject()->name(), "New");
    EXPECT_EQ(mgr.GetPanelById(5), fresh);
    EXPECT_EQ(GlobalObjs::s_topPanel->childCount(), 1);
    EXPECT_THAT(Calls(),
                ElementsAre("Old.OnShow(true)", "Old.RegistEvent", "New.OnShow(true)", "New.RegistEvent"));
}

TEST_F(LuaPanelTest, ThePanelNameIsReadTheWayScriptsReadItAndOnlyForANewPanel) {
    struct Case {
        const char* table;
        const char* name;
    } cases[] = {
        {"return {}", "BasePanel"},
        {"return { panelName = 7 }", "BasePanel"},
        {"return { panelName = 'Shop' }", "Shop"},
        {"return setmetatable({}, { __index = function(_, k) return k == 'panelName' and 'Made' or nil end "
         "})",
         "Made"},
    };
    std::int32_t id = 10;
    for (const Case& c : cases) {
        BasePanel* panel = ShowPanel(id++, Table(c.table), GlobalObjs::s_gamePanel.get());
        EXPECT_EQ(panel->gameObject()->name(), c.name) << c.table;
    }
    // A known id reads nothing of the table it is given.
    BasePanel* known = mgr.GetPanelById(10);
    // Hidden first, so that the next call really shows the panel again instead of stopping at
    // "already shown". Any key looked up in the new table, hooks included, would raise the error.
    mgr.HidePanel(10);
    EXPECT_EQ(ShowPanel(10, Table("return setmetatable({}, { __index = function() error('read') end })"),
                        GlobalObjs::s_gamePanel.get()),
              known);
    EXPECT_EQ(known->m_state, 1);
}

TEST_F(LuaPanelTest, LuaBindTakesTheNewTablesHooksAsTheyAreThen) {
    BasePanel* panel = ShowPanel(1, RecordingPanel("Old"), GlobalObjs::s_topPanel.get());
    Engine::Lua::LuaTable fresh = RecordingPanel("New");
    // Binding to a shown panel runs no hooks, so "New" has no OnShow entry; its hooks first run at
    // the hide, with the new table as self.
    LuaPanel::LuaBind(*panel, fresh);
    // Changing the table afterwards changes nothing: the hooks were taken at the bind.
    auto late = lua->DoString("return function() calls[#calls + 1] = 'late OnHide' end");
    fresh.Set("OnHide", std::get<Engine::Lua::LuaFunction>(late.at(0)));
    mgr.HidePanel(1);
    EXPECT_THAT(Calls(),
                ElementsAre("Old.OnShow(true)", "Old.RegistEvent", "New.OnHide", "New.UnRegistEvent"));
}

}  // namespace
