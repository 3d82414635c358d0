/*
 * Checks the global classes that scripts use (managers, binders, events, logging, settings) by
 * calling them from Lua and comparing the returned texts or raised errors. Several tests also look
 * from the native side, to show that a script's change reached the C++ object or that a native
 * call reached a Lua handler. The tests use the plain fixture, whose SetUp creates a Lua state per
 * test, so objects made in C++ are handed over by defining a Lua function Keep that stores them in
 * globals. TearDown resets the services between tests.
 */
#include <gtest/gtest.h>

#include <string>

#include "SurfaceFixture.h"
#include "engine/core/GameObject.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/lua/LuaFunction.h"
#include "ui/BasePanel.h"

namespace {

using Testing::SurfaceTest;

using Testing::Text;

// The script gathers the names that fail instead of stopping at the first, so a failed comparison
// lists the classes at fault. Each singleton is fetched twice and compared with rawequal, which
// catches a binding that wraps the same object anew on each read.
TEST_F(SurfaceTest, GlobalClassesAreThereWithTheirSingletonsAndTexts) {
    // Every class prints, and each singleton is reached on the class table as one object.
    auto r = Run(R"(
        local names = { "Debugger", "UGUITool", "ClientNet", "Cache", "EventDispatcher", "GlobalObjs",
            "ResourceManager", "PrefabBinder", "PrefabObjBinder", "DelayCallMgr", "PanelMgr", "BasePanel",
            "SpriteManager", "ParticleManager", "AnimationEventTrigger", "I18N", "LanguageMgr",
            "GuideMaskBhv", "AppQuitDefend", "VersionMgr", "UIResMgr", "MyEventHandler" }
        local missing = {}
        for _, n in ipairs(names) do if type(_G[n]) ~= "table" then missing[#missing + 1] = n end end
        local singles = { "EventDispatcher", "ResourceManager", "DelayCallMgr", "PanelMgr", "SpriteManager",
            "ParticleManager", "I18N", "LanguageMgr", "VersionMgr", "ClientNet" }
        local bad = {}
        for _, n in ipairs(singles) do
            local a, b = _G[n].instance, _G[n].instance
            if a == nil or not rawequal(a, b) or type(tostring(a)) ~= "string" then bad[#bad + 1] = n end
        end
        return table.concat(missing, ","), table.concat(bad, ","), tostring(DelayCallMgr.instance),
               tostring(UGUITool.New()):match("^UGUITool") ~= nil, rawequal(PanelMgr.New(), PanelMgr.instance)
    )");
    EXPECT_EQ(Text(r, 0), "");
    EXPECT_EQ(Text(r, 1), "");
    // The object's name, then its class in parentheses; here the two are the same.
    EXPECT_EQ(Text(r, 2), "DelayCallMgr (DelayCallMgr)");
    EXPECT_EQ(Text(r, 3), "true");
    // Even New hands back the one PanelMgr, so a script cannot end up with a second.
    EXPECT_EQ(Text(r, 4), "true");
}

// Covers class-level variables as well as members reached through an instance. Assigning nil is
// refused too, so a script cannot clear a singleton for the scripts after it.
TEST_F(SurfaceTest, ReadOnlyVariablesRefuseAssignment) {
    ExpectErrors({
        {"ClientNet.instance.isConnect = true", "read-only"},
        {"ClientNet.instance = nil", "read-only"},
        {"EventDispatcher.instance = 1", "read-only"},
        {"LanguageMgr.instance.languageIndex = 2", "read-only"},
        {"VersionMgr.instance.appVersion = '9.9'", "read-only"},
        {"VersionMgr.instance.resVersion = '9.9'", "read-only"},
        {"DelayCallMgr.instance = nil", "read-only"},
        {"Hollin.AppConst.GameFrameRate = 60", "read-only"},
        {"Hollin.AppConst.AppName = 'x'", "read-only"},
        {"Hollin.AppConst.WebUrl = 'x'", "read-only"},
        {"Hollin.AppConst.FrameworkRoot = 'x'", "read-only"},
        {"Hollin.AppConst.DebugMode = true", "read-only"},
        {"UIResMgr.instance = nil", "read-only"},
    });
}

// The script changes four settings and reads the others as they stand, so the numbers and names
// below are the built-in values.
TEST_F(SurfaceTest, AppConstReadsItsSettingsAndWritesTheChangeableOnes) {
    auto r = Run(R"(
        local c = Hollin.AppConst
        c.SocketPort = 4321
        c.SocketAddress = "127.0.0.1"
        c.UserId = "u7"
        c.UseFileList = false
        return c.GameFrameRate, c.TimerInterval, c.DebugMode, c.AppName, c.ExtName, c.LuaFileListName,
               type(c.New()), c.SocketPort
    )");
    EXPECT_EQ(Text(r, 0), "30");
    EXPECT_EQ(Text(r, 1), "1");
    EXPECT_EQ(Text(r, 2), "false");
    EXPECT_EQ(Text(r, 3), "Hollin");
    EXPECT_EQ(Text(r, 4), ".mundo3d");
    EXPECT_EQ(Text(r, 5), "LuaFileList.lua");
    EXPECT_EQ(Text(r, 6), "userdata");
    // The script's writes must show in the native variables themselves, where C++ code reads them.
    EXPECT_EQ(Hollin::AppConst::SocketPort, 4321);
    EXPECT_EQ(Hollin::AppConst::SocketAddress, "127.0.0.1");
    EXPECT_EQ(Hollin::AppConst::UserId, "u7");
    EXPECT_FALSE(Hollin::AppConst::UseFileList);
    // Put back by hand: this is a native variable, so throwing away the Lua state does not undo
    // the script's false.
    Hollin::AppConst::UseFileList = true;
    // The property exists and is writable, so the error concerns the value's type and not
    // read-only access.
    ExpectErrors(
        {{"Hollin.AppConst.SocketPort = 'many'", "invalid value for property: Hollin.AppConst.SocketPort"}});
}

// Call takes either a delay and a function, or a key, a delay and a function; the key is what
// Cancel uses. Of the three calls, "later" is cancelled before its time, leaving "a" from the
// unnamed call and "c" from "kept". fired is global so that later chunks can read it.
TEST_F(SurfaceTest, DelayedCallsRunCancelAndRefuseWhatMatchesNoForm) {
    Run(R"(
        fired = ""
        local mgr = DelayCallMgr.instance
        mgr:Call(0.05, function() fired = fired .. "a" end)
        mgr:Call("later", 0.05, function() fired = fired .. "b" end)
        mgr:Call("kept", 0.05, function() fired = fired .. "c" end)
        mgr:Cancel("later")
    )");
    // Enough frames to pass the 0.05 second delay.
    Steps(4);
    EXPECT_EQ(Text(Run("return fired")), "ac");
    // Each case misses both forms by count or by type: a key alone, a table as the key, four
    // values, nil for the function. The call written with a dot passes 1 where the manager itself
    // belongs.
    ExpectErrors({
        {"DelayCallMgr.instance:Call()", "invalid arguments to method: DelayCallMgr.Call"},
        {"DelayCallMgr.instance:Call('x')", "invalid arguments to method: DelayCallMgr.Call"},
        {"DelayCallMgr.instance:Call({}, function() end)", "invalid arguments to method: DelayCallMgr.Call"},
        {"DelayCallMgr.instance:Call(1, 2, 3, 4)", "invalid arguments to method: DelayCallMgr.Call"},
        {"DelayCallMgr.instance:Call(1, nil)", "invalid arguments to method: DelayCallMgr.Call"},
        {"DelayCallMgr.Call(1, function() end)", "invalid arguments to method: DelayCallMgr.Call"},
        {"DelayCallMgr.instance:Cancel()", "invalid arguments to method: DelayCallMgr.Cancel"},
    });
    // The function would overwrite fired rather than append to it, so a call that survived Clear
    // could not go unnoticed.
    Run("DelayCallMgr.instance:Call(0.05, function() fired = 'cleared?' end) DelayCallMgr.instance:Clear()");
    // The same number of steps let the earlier calls fire, so an unchanged text means that the
    // call was dropped and not merely still waiting.
    Steps(4);
    EXPECT_EQ(Text(Run("return fired")), "ac");
}

// New is absent from the table rather than present and raising. The one object is reached through
// a GetInstance call, not through an instance variable.
TEST_F(SurfaceTest, NetworkManagerHasNoConstructor) {
    auto r =
        Run("return Hollin.NetworkManager.New == nil, rawequal(Hollin.NetworkManager.GetInstance(), "
            "Hollin.NetworkManager.GetInstance())");
    EXPECT_EQ(Text(r, 0), "true");
    EXPECT_EQ(Text(r, 1), "true");
}

// panel is global because the chunk that runs after the destruction needs the same handle.
TEST_F(SurfaceTest, PanelShownFromLuaComparesEqualToNilOnceItsObjectIsDestroyed) {
    auto r = Run(R"(
        shown = 0
        local lua = { OnShow = function() shown = shown + 1 end }
        panel = PanelMgr.instance:ShowPanel(7, lua, nil)
        return tostring(panel), rawequal(PanelMgr.instance:GetPanelById(7), panel), panel.enabled, shown
    )");
    // Looks for the class part alone, so the object's name is free to change.
    EXPECT_EQ(Text(r, 0).find("(BasePanel)") != std::string::npos, true) << Text(r, 0);
    EXPECT_EQ(Text(r, 1), "true");
    EXPECT_EQ(Text(r, 2), "true");
    // Id 7 has to lead native code to the panel that the script opened. The assertion stops the
    // test on null, since the pointer is used next.
    BasePanel* panel = PanelMgr::instance().GetPanelById(7);
    ASSERT_NE(panel, nullptr);
    // Destroys the object directly, without telling PanelMgr, whose lookup must nevertheless stop
    // returning the panel.
    Engine::Object::DestroyImmediate(panel->gameObject());
    // __eq is called by hand because Lua's == is false between a userdata and nil whatever the
    // metatable says. GetPanelById is compared with ==, so it has to return a real nil and not a
    // dead handle. pcall stands last in the list, so both its results come back: false at index 3
    // and the message at index 4.
    auto after = Run(R"(
        local eq = getmetatable(panel).__eq
        return eq(panel, nil), tostring(panel), PanelMgr.instance:GetPanelById(7) == nil,
               pcall(function() panel:Show() end)
    )");
    EXPECT_EQ(Text(after, 0), "true");
    EXPECT_EQ(Text(after, 1), "null");
    EXPECT_EQ(Text(after, 2), "true");
    EXPECT_EQ(Text(after, 3), "false");
    EXPECT_NE(Text(after, 4).find("has been destroyed"), std::string::npos) << Text(after, 4);
}

// Handlers are matched by the Lua function behind them: passing the same onA again finds its
// registration, while a handler made from a new function finds none.
TEST_F(SurfaceTest, EventsReachLuaHandlersAndUnregisterByTheSameFunction) {
    // A handler gets the values as one array, with their count in n.
    auto r = Run(R"(
        local got = {}
        local function onA(args) got[#got + 1] = "a:" .. tostring(args[1]) .. ":" .. tostring(args[2]) end
        local h = MyEventHandler(function(args) got[#got + 1] = "h:" .. tostring(args[1]) .. "/" .. args.n end)
        local d = EventDispatcher.instance
        d:Regist("E", onA)
        d:Regist("E", h)
        d:DispatchEvent("E", 1, "two")
        d:UnRegist("E", onA)
        d:DispatchEvent("E", 3)
        d:UnRegist("E", MyEventHandler.New(function() end))  -- another function: nothing removed
        d:DispatchEvent("E")
        local own = EventDispatcher.New()
        own:Regist("E", onA)
        own:DispatchEvent("E", true)
        d:ClearEvents("E")
        d:DispatchEvent("E", 4)
        return table.concat(got, " ")
    )");
    // The first dispatch reaches both handlers with two values. After onA is removed, h alone gets
    // 3, then a call with no values (n is 0). The next entry comes from the separate dispatcher
    // own, which h never hears. The final dispatch of 4 adds nothing, because ClearEvents came
    // before it.
    EXPECT_EQ(Text(r), "a:1:two h:1/2 h:3/1 h:nil/0 a:true:nil");
    // Any number of values, nil among them, arrive in order.
    auto many = Run(R"(
        local seen
        local d = EventDispatcher.New()
        d:Regist("M", function(args) seen = args end)
        d:DispatchEvent("M", 1, 2, 3, 4, 5, 6, nil, "eight", 9, 10)
        local parts = {}
        for i = 1, seen.n do parts[i] = tostring(seen[i]) end
        return seen.n .. ": " .. table.concat(parts, ",")
    )");
    // The loop runs to n and not to #seen, because the nil in seventh place makes the length
    // operator unreliable.
    EXPECT_EQ(Text(many), "10: 1,2,3,4,5,6,nil,eight,9,10");
    // An absent handler is ignored by both; the event stays as it was.
    auto absent = Run(R"(
        local d = EventDispatcher.New()
        local n = 0
        d:Regist("A", function() n = n + 1 end)
        d:Regist("A", nil)
        d:UnRegist("A", nil)
        d:UnRegist("B", nil)
        d:DispatchEvent("A")
        return n
    )");
    // One call shows both halves: registering nil added no second handler, and unregistering nil
    // did not remove the one that was there. Event B had no handlers at all.
    EXPECT_EQ(Text(absent), "1");
    // A native event reaches the Lua handler with the native arguments.
    Run("seen = nil EventDispatcher.instance:Regist('N', function(args) seen = args[1] .. args[2] end)");
    // The same singleton that the script registered on. The handler joins the string and the
    // number, so "x5" shows that both arrived, in order and with usable types.
    EventDispatcher::instance().DispatchEvent("N", std::string("x"), 5);
    EXPECT_EQ(Text(Run("return seen")), "x5");
    // A wrong type raises where nil was ignored above. The event name is required, and a table
    // does not pass for one.
    ExpectErrors({
        {"EventDispatcher.instance:Regist('E', 5)", "invalid arguments to method: EventDispatcher.Regist"},
        {"MyEventHandler.New()", "invalid arguments to ctor method: MyEventHandler.New"},
        {"EventDispatcher.instance:DispatchEvent()",
         "invalid arguments to method: EventDispatcher.DispatchEvent"},
        {"EventDispatcher.instance:DispatchEvent({})",
         "invalid arguments to method: EventDispatcher.DispatchEvent"},
    });
}

// PrefabBinder and PrefabObjBinder both look objects up by a name from their items, but treat the
// list differently once it is set: the first empties it, the second keeps it.
TEST_F(SurfaceTest, BindersFindTheirItemsAndTakeANewList) {
    auto* root = Engine::GameObject::CreateWithRect("Root");
    auto* label = Engine::GameObject::CreateWithRect("Label");
    label->transform()->SetParent(root->transform());
    // Stores the two native objects in the globals root and label for the chunks that follow.
    state->DoString("function Keep(r, l) root, label = r, l end");
    state->CallFunction("Keep", root, label);
    auto r = Run(R"(
        local text = label:AddComponent("Text")
        local b = root:AddComponent("PrefabBinder")
        b.items = { PrefabBinderItem.New("title", text) }
        b:SetText("title", "Hello")
        local o = root:AddComponent("PrefabObjBinder")
        o.items = { PrefabObjBinderItem.New("t", text), PrefabObjBinderItem.New("self", root) }
        local items = o.items
        UGUITool.SetText(b, "title", "Again")
        return text.text, rawequal(b:GetObj("title"), text), #items, items[2].name, rawequal(o:GetObj("self"), root),
               b:GetObj("nothing") == nil, #b.items
    )");
    // b:SetText wrote "Hello" first; the later UGUITool.SetText found the same label through the
    // binder and replaced it.
    EXPECT_EQ(Text(r, 0), "Again");
    EXPECT_EQ(Text(r, 1), "true");
    // The list reads back whole from the PrefabObjBinder, and its second entry, counted from 1, is
    // "self".
    EXPECT_EQ(Text(r, 2), "2");
    EXPECT_EQ(Text(r, 3), "self");
    EXPECT_EQ(Text(r, 4), "true");
    EXPECT_EQ(Text(r, 5), "true");
    // The list was taken into the lookup at once.
    EXPECT_EQ(Text(r, 6), "0");
    // The elements of an assigned list are checked one by one, and the message gives the Lua
    // index. The last case passes the GameObject that carries a binder; SetText wants the binder
    // component itself and does not search for it.
    ExpectErrors({
        {"root:GetComponent('PrefabBinder').items = { 1 }", "element 1 of the array has the wrong type"},
        {"root:GetComponent('PrefabBinder'):SetText('title')",
         "invalid arguments to method: PrefabBinder.SetText"},
        {"PrefabBinder.GetObj(nil, 'x')", "invalid arguments to method: PrefabBinder.GetObj"},
        {"PrefabBinderItem.New(1)", "invalid arguments to ctor method: PrefabBinderItem.New"},
        {"UGUITool.SetText(root, 'title', 'x')", "expected an object of PrefabBinder"},
    });
}

// One script goes through several services. Where the expected value depends on a service's
// internals, the test asks the C++ side for it instead of fixing a number.
TEST_F(SurfaceTest, ServicesAnswerThroughTheirLuaNames) {
    auto r = Run(R"(
        Cache.Set("k", "v")
        Cache.JsonSet("j", "a", "1")
        local lm = LanguageMgr.instance
        lm.language = 2
        return Cache.Get("k", "d"), Cache.Get("none", "d"), Cache.JsonGet("j", "a", "d"),
               VersionMgr.CompareVersion("1.2.10", "1.2.9"), VersionMgr.VersionCode("1.2.3"),
               lm.languageIndex, ResourceManager.instance:GetResourceItem(99) == nil,
               ResourceManager.instance:Uri2Id("nothing/here.png"), GlobalObjs.s_canvas == nil
    )");
    EXPECT_EQ(Text(r, 0), "v");
    EXPECT_EQ(Text(r, 1), "d");
    EXPECT_EQ(Text(r, 2), "1");
    // Parts compare as numbers, so 10 beats 9. Compared as text, "1.2.10" would come before
    // "1.2.9".
    EXPECT_EQ(Text(r, 3), "1");
    // Compared with the native result, so this checks the binding and leaves the encoding of the
    // code free to change.
    EXPECT_EQ(Text(r, 4), std::to_string(VersionMgr::VersionCode("1.2.3")));
    // Setting language to 2 shows through languageIndex, which scripts can read but not assign.
    EXPECT_EQ(Text(r, 5), "2");
    EXPECT_EQ(Text(r, 6), "true");
    EXPECT_EQ(Text(r, 7), std::to_string(ResourceManager::instance().Uri2Id("nothing/here.png")));
    EXPECT_EQ(Text(r, 8), "true");
    // Cache.Set ends up in PlayerPrefs under the unchanged key.
    EXPECT_EQ(Engine::PlayerPrefs::GetString("k"), "v");
    // Cache.Get needs its default even for a key that exists. Assigning 5 to s_topPanel fails on
    // the expected object type, hence the different wording from the argument errors around it.
    ExpectErrors({
        {"Cache.Get('k')", "invalid arguments to method: Cache.Get"},
        {"VersionMgr.CompareVersion(1)", "invalid arguments to method: VersionMgr.CompareVersion"},
        {"I18N.instance:getSeparateResString(1, 2, '--', ',', true)",
         "invalid arguments to method: I18N.getSeparateResString"},
        {"LanguageMgr.instance.language = 'fr'", "invalid value for property: LanguageMgr.language"},
        {"SpriteManager.instance:SetSprite(5, 'x')", "invalid arguments to method: SpriteManager.SetSprite"},
        {"ParticleManager.instance:PlayParticle('a')",
         "invalid arguments to method: ParticleManager.PlayParticle"},
        {"GlobalObjs.s_topPanel = 5", "expected an object of UnityEngine.Transform"},
        {"ClientNet.instance:Connect()", "invalid arguments to method: ClientNet.Connect"},
        {"ClientNet.instance:AddNetStateListener(nil)",
         "invalid arguments to method: ClientNet.AddNetStateListener"},
        {"ClientNet.instance:Send('p', nil, 2, 1, 0)", "invalid arguments to method: ClientNet.Send"},
    });
}

// The logger receives a level and the finished text. Turning useLog off silences Log but not
// LogError, and threadStack adds a stack traceback to the text.
TEST_F(SurfaceTest, DebuggerLogsThroughItsLoggerAndCanBeSilenced) {
    auto r = Run(R"(
        local lines = {}
        Debugger.logger = function(level, text) lines[#lines + 1] = level .. "=" .. text end
        Debugger.Log("plain")
        Debugger.LogWarning("n=%d", 3)
        Debugger.useLog = false
        Debugger.Log("hidden")
        Debugger.LogError("still")
        Debugger.useLog = true
        Debugger.threadStack = true
        Debugger.Log("traced")
        return table.concat(lines, "|", 1, 3), lines[4]:find("stack traceback", 1, true) ~= nil,
               type(Debugger.logger), Debugger.useLog
    )");
    // "hidden" is missing because it was logged while useLog was off. The script joins only
    // entries 1 to 3, since the fourth carries a traceback whose text is not fixed.
    EXPECT_EQ(Text(r, 0), "Log=plain|LogWarning=n=3|LogError=still");
    // The script searches with find's plain flag, so the words are taken literally and not as a
    // pattern.
    EXPECT_EQ(Text(r, 1), "true");
    EXPECT_EQ(Text(r, 2), "function");
    EXPECT_EQ(Text(r, 3), "true");
    // An error inside the logger comes out of the Debugger.Log call that triggered it. The
    // throwing logger stays installed afterwards, so a case that logs belongs before it.
    ExpectErrors({
        {"Debugger.Log()", "invalid arguments to method: Debugger.Log"},
        {"Debugger.LogError({})", "invalid arguments to method: Debugger.LogError"},
        {"Debugger.logger = function() error('logger broke') end Debugger.Log('x')", "logger broke"},
        {"Debugger.useLog = 'yes'", "invalid value for property: Debugger.useLog"},
    });
}

// A Lua function goes into a native component's callback, is called from there, and can be read
// back as a function.
TEST_F(SurfaceTest, ComponentCallbacksCrossBothWays) {
    auto* go = Engine::GameObject::Create("Anim");
    state->DoString("function Keep(g) anim = g end");
    // anim is the native object itself, so the component that the script adds lands on go.
    state->CallFunction("Keep", go);
    auto r = Run(R"(
        local t = anim:AddComponent("AnimationEventTrigger")
        local heard
        t.aniEvent = function(msg) heard = msg end
        t:AniMsgStr("hit")
        local cb = t.aniEvent
        return heard, type(cb), t == anim:GetComponent("AnimationEventTrigger"), t.enabled
    )");
    // heard is read in the same chunk, so AniMsgStr must have called the function before
    // returning.
    EXPECT_EQ(Text(r, 0), "hit");
    EXPECT_EQ(Text(r, 1), "function");
    EXPECT_EQ(Text(r, 2), "true");
    EXPECT_EQ(Text(r, 3), "true");
}

// Callbacks reach Lua from three sources: a button press, a toggle change and a timed tween.
// Binding to a name that the binder lacks must not raise, or the script would end before the
// press.
TEST_F(SurfaceTest, LuaFunctionsBecomeTheServicesCallbacks) {
    auto r = Run(R"(
        local root = UnityEngine.GameObject.New("Form")
        local button = UnityEngine.GameObject.New("Ok"):AddComponent("Button")
        local toggle = UnityEngine.GameObject.New("Sound"):AddComponent("Toggle")
        local binder = root:AddComponent("PrefabBinder")
        binder.items = { PrefabBinderItem.New("ok", button), PrefabBinderItem.New("sound", toggle) }
        local got = {}
        UGUITool.SetButton(binder, "ok", function(go) got[#got + 1] = "ok:" .. go.name end)
        UGUITool.SetToggle(binder, "sound", function(on) got[#got + 1] = "sound:" .. tostring(on) end)
        UGUITool.SetButton(binder, "missing", function() end)  -- logged, nothing bound
        button:Press()
        toggle.isOn = not toggle.isOn
        values = {}
        PanelMgr.instance:Tween(0.1, function(v) values[#values + 1] = v end, function() tweened = true end)
        return table.concat(got, " "), toggle.isOn
    )");
    // The button handler receives the game object, so it reports the object's name Ok and not the
    // item name ok. The toggle's part is built from the state that the script returned, so the
    // initial state may be either one.
    EXPECT_EQ(Text(r, 0), "ok:Ok sound:" + Text(r, 1));
    // Needed for the 0.1 second tween; the press and the toggle ran their handlers within the
    // script.
    Steps(6);
    auto t = Run("return tweened, values[#values], #values > 1");
    EXPECT_EQ(Text(t, 0), "true");
    // The last value passed is exactly 1, the end of the range, and not the nearest frame's
    // fraction.
    EXPECT_EQ(Text(t, 1), "1");
    // More than one value means that the tween moved through its range and did not jump straight
    // to the end.
    EXPECT_EQ(Text(t, 2), "true");
    // A Lua error in a callback comes back to the script that set the control off.
    EXPECT_NE(ErrorOf(R"(
        local b = UnityEngine.GameObject.New("Bad"):AddComponent("Button")
        local binder = UnityEngine.GameObject.New("F2"):AddComponent("PrefabBinder")
        binder.items = { PrefabBinderItem.New("b", b) }
        UGUITool.SetButton(binder, "b", function() error("handler broke") end)
        b:Press()
    )")
                  .find("handler broke"),
              std::string::npos);
}

}  // namespace
