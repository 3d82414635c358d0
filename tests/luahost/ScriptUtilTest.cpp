/*
 * Checks the helpers that scripts reach under Hollin: conversions, transform lookup, type lookup,
 * the field wrapper and the behaviours that call Lua functions by name. Conversions are called
 * straight from C++, while the other tests first boot the host with Start and then pass Lua code
 * to Run, comparing the values it returns. Globals set by one Run stay for the next within a test,
 * which is how recorded calls and kept wrappers are inspected later. Effects that belong to a
 * frame are looked at after player->Step.
 */
#include "luahost/ScriptUtil.h"

#include "engine/ui/Text.h"
#include "engine/ui/Ui.h"
#include "luahost/WrapCSObj.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/CallLuaBehaviour.h"
#include "app/LuaBehaviour.h"
#include "engine/core/GameObject.h"
#include "support/HostFixture.h"

namespace {

using Hollin::LuaManager;
using Hollin::ScriptUtil;

class ScriptUtilTest : public Testing::HostTest {
protected:
    void Start() {
        Ship({});
        LuaFileUtils::Instance().Init();
        LuaManager::GetInstance()->InitStart([] {});
    }
    // Gives one Value for each value the chunk returns, in order. Locals end with the chunk, so
    // whatever a later Run needs has to be a global. A Lua error comes out as LuaException.
    std::vector<Engine::Lua::Value> Run(const std::string& code) {
        return LuaManager::GetInstance()->GetState()->DoString(code);
    }
};

TEST_F(ScriptUtilTest, ConversionsAndTexts) {
    // The id is what follows the last underscore, so "room_12_345" gives "345" and not "12_345"; a
    // text without an underscore is returned whole.
    EXPECT_EQ(ScriptUtil::Uid("room_12_345"), "345");
    EXPECT_EQ(ScriptUtil::Uid("345"), "345");
    EXPECT_FLOAT_EQ(ScriptUtil::Float("1.5"), 1.5f);
    // 2.125 and 2.375 are exact in binary, so they are true ties at two decimals: 212.5 goes to
    // the even 212, 237.5 to the even 238. A value such as 2.675 is not stored exactly and would
    // not test the tie rule.
    EXPECT_FLOAT_EQ(ScriptUtil::Float(2.125), 2.12f);  // half to even
    EXPECT_FLOAT_EQ(ScriptUtil::Float(2.375), 2.38f);
    EXPECT_EQ(ScriptUtil::Int(2.5), 2);
    EXPECT_EQ(ScriptUtil::Int(3.5), 4);
    EXPECT_EQ(ScriptUtil::Int(-2.5), -2);
    EXPECT_EQ(ScriptUtil::Int(" 42 "), 42);
    // This is 2^53 + 1, which a double cannot hold; parsing by way of a double would give
    // 9007199254740992.
    EXPECT_EQ(ScriptUtil::Long("9007199254740993"), 9007199254740993LL);
    // 3e9 is above the largest 32-bit int, 2147483647, and must throw instead of wrapping. The
    // text "1.5" is refused as well, although the number 2.5 is rounded.
    EXPECT_THROW(ScriptUtil::Int(3e9), std::invalid_argument);
    EXPECT_THROW(ScriptUtil::Int("1.5"), std::invalid_argument);
    EXPECT_THROW(ScriptUtil::Float("abc"), std::invalid_argument);
    EXPECT_EQ(ScriptUtil::md5(""), "d41d8cd98f00b204e9800998ecf8427e");
    try {
        ScriptUtil::md5file((dir / "missing.txt").string());
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        // rfind with position 0 can match only at the start, so this is a prefix test that leaves
        // the rest of the message free.
        EXPECT_EQ(std::string(e.what()).rfind("md5file() fail, error:", 0), 0u) << e.what();
    }
}

TEST_F(ScriptUtilTest, ChildPeerClearChildAndAddComponentFromLua) {
    Start();
    auto* root = Engine::GameObject::Create("Root");
    auto* a = Engine::GameObject::Create("A");
    auto* b = Engine::GameObject::Create("B");
    auto* c = Engine::GameObject::Create("C");
    a->transform()->SetParent(root->transform());
    b->transform()->SetParent(root->transform());
    c->transform()->SetParent(b->transform());
    EXPECT_EQ(ScriptUtil::Child(root->transform(), "B/C"), c);
    // Peer resolves the path from the parent of the given transform: A's parent is Root, and "B/C"
    // from there is C. Root itself has no parent, so the next call gives null even though Root has
    // a child A.
    EXPECT_EQ(ScriptUtil::Peer(a->transform(), "B/C"), c);
    EXPECT_EQ(ScriptUtil::Peer(root->transform(), "A"), nullptr);

    auto r = Run(R"(
        local root = Hollin.Util.Child(nil, "x")
        return Hollin.Util.Uid("room_12_345"), Hollin.Util.Float("2.125"), Hollin.Util.md5(""),
               Hollin.Util.CheckEnvironment(), root == nil
    )");
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(std::get<std::string>(r[0]), "345");
    // The result is a float widened to double, so it is near 2.12 but not equal to the double
    // 2.12.
    EXPECT_NEAR(std::get<double>(r[1]), 2.12, 1e-6);
    EXPECT_EQ(std::get<std::string>(r[2]), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_TRUE(std::get<bool>(r[3]));
    EXPECT_TRUE(std::get<bool>(r[4]));
    // CallMethod finds the function by table name and function name, spreads the argument table
    // over the parameters and packs all results into a table: add(2, 3) gives {5, "sum"}. A
    // missing function gives nil, not an error.
    r = Run(R"(
        M = { add = function(x, y) return x + y, "sum" end }
        local out = Hollin.Util.CallMethod("M", "add", {2, 3})
        return out[1], out[2], Hollin.Util.CallMethod("M", "nope", {}) == nil
    )");
    EXPECT_EQ(std::get<double>(r[0]), 5);
    EXPECT_EQ(std::get<std::string>(r[1]), "sum");
    EXPECT_TRUE(std::get<bool>(r[2]));
    EXPECT_THROW(Run("Hollin.Util.Int('x')"), Engine::Lua::LuaException);

    // AddComponent by name finds only registered types, so the registration has to come first;
    // "Nope" was not registered and throws.
    Engine::RegisterComponent<Hollin::CallLuaBehaviour>("CallLuaBehaviour");
    EXPECT_NE(
        dynamic_cast<Hollin::CallLuaBehaviour*>(ScriptUtil::AddComponent(a, "Hollin", "CallLuaBehaviour")),
        nullptr);
    EXPECT_THROW(ScriptUtil::AddComponent(a, "Hollin", "Nope"), std::invalid_argument);

    ScriptUtil::ClearChild(root->transform());
    player->Step(0.02f);
    EXPECT_EQ(root->transform()->childCount(), 0);
}

TEST_F(ScriptUtilTest, LuaHelperFindsTheShellsTypesAndTheBridge) {
    Start();
    Engine::RegisterComponent<Hollin::LuaBehaviour>("LuaBehaviour");
    auto r = Run(R"(
        local t = Hollin.LuaHelper.GetType("Hollin.LuaBehaviour")
        return t.Name, tostring(Hollin.LuaHelper.GetType("LuaBehaviour")), Hollin.LuaHelper.GetType("Nope") == nil,
               Hollin.LuaHelper.GetNetManager() ~= nil
    )");
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(std::get<std::string>(r[0]), "LuaBehaviour");
    EXPECT_EQ(std::get<std::string>(r[1]), "LuaBehaviour");
    EXPECT_TRUE(std::get<bool>(r[2]));
    EXPECT_TRUE(std::get<bool>(r[3]));
}

// A component that publishes a few fields, as a game's own components do.
struct Probe : Engine::Behaviour {
    int hp = 5;
    std::string label = "scout";
    Engine::Color tint{1, 0.5f, 0, 1};
    float speed = 0;
    void SetSpeed(float s) { speed = s; }
    static void Fields(Engine::FieldTable<Probe>& f) {
        f.Add("hp", &Probe::hp).Add("label", &Probe::label).Add("tint", &Probe::tint);
        // The getter doubles the stored value, so a read that goes through it can be told from a
        // read of the member: 1.5 set, 3 read.
        f.Add("speed", &Probe::SetSpeed).Get([](const Probe& p) { return p.speed * 2; });
        f.Add("secret", &Probe::SetSpeed);  // set only
    }
};

TEST_F(ScriptUtilTest, WrapCSObjReadsPublishedFieldsByName) {
    Start();
    Engine::RegisterComponent<Probe>("Probe");
    auto* go = Engine::GameObject::Create("Scout");
    auto* probe = go->AddComponent<Probe>();
    probe->SetSpeed(1.5f);
    auto& state = *LuaManager::GetInstance()->GetState();
    // Lua needs the class bound before probe() can hand it a Probe pointer.
    state.binder().Class<Probe>("Test", "Probe");
    state.binder().Function("", "probe", [probe] { return probe; });
    // Lua counts from 1, so t[2] is the second component of tint, 0.5. The set-only "secret" and
    // the unknown "nothing" both read as nil, while name and enabled are found although Fields
    // does not list them.
    auto r = Run(R"(
        local w = Hollin.WrapCSObj(probe())
        local t = w.tint
        return w.hp, w.label, t[2], w.speed, w.secret == nil, w.nothing == nil, w.name, w.enabled
    )");
    ASSERT_EQ(r.size(), 8u);
    EXPECT_EQ(std::get<double>(r[0]), 5);
    EXPECT_EQ(std::get<std::string>(r[1]), "scout");
    EXPECT_EQ(std::get<double>(r[2]), 0.5);
    EXPECT_EQ(std::get<double>(r[3]), 3);
    EXPECT_TRUE(std::get<bool>(r[4]));
    EXPECT_TRUE(std::get<bool>(r[5]));
    EXPECT_EQ(std::get<std::string>(r[6]), "Scout");
    EXPECT_TRUE(std::get<bool>(r[7]));
    for (const char* bad : {"Hollin.WrapCSObj()", "Hollin.WrapCSObj(1)", "Hollin.WrapCSObj(probe(), 2)",
                            "local w = Hollin.WrapCSObj(probe()) w.hp = 1",
                            "local w = Hollin.WrapCSObj(probe()) return w[1]"}) {
        EXPECT_THROW(Run(bad), Engine::Lua::LuaException) << bad;
    }
    // The toolkit's controls publish what they show.
    Engine::Ui::RegisterComponents();
    auto* label = Engine::GameObject::CreateWithRect("Label")->AddComponent<Engine::Text>();
    label->SetText("hi");
    EXPECT_EQ(std::get<std::string>(Hollin::WrapCSObj(label).Get("text")), "hi");
    EXPECT_EQ(std::get<std::vector<double>>(Hollin::WrapCSObj(label).Get("color")).size(), 4u);

    // A destroyed object reads as nothing.
    Run("kept = Hollin.WrapCSObj(probe())");
    Engine::Object::DestroyImmediate(go);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(Run("return kept.hp")[0]));
}

TEST_F(ScriptUtilTest, LuaBehaviourCallsItsObjectsFunctionsByName) {
    Start();
    Run(R"(
        calls = {}
        Door = { Awake = function(go) calls[#calls + 1] = "Awake:" .. tostring(go ~= nil) end,
                 Start = function() calls[#calls + 1] = "Start" end,
                 OnClick = function(go) calls[#calls + 1] = "OnClick:" .. tostring(go ~= nil) end }
        Hint = { Show = function(go, list) calls[#calls + 1] = "Show:" .. (list and #list or 0) end }
    )");
    auto count = [&] { return static_cast<int>(std::get<double>(Run("return #calls")[0])); };
    auto* door = Engine::GameObject::Create("Door");
    auto* behaviour = door->AddComponent<Hollin::LuaBehaviour>();
    EXPECT_EQ(count(), 1);  // Awake before AddComponent returns
    player->Step(0.02f);
    // OnClick passes no object and OnClickEvent passes the one it is given, which the Lua function
    // records as false and then true.
    behaviour->OnClick();
    behaviour->OnClickEvent(door);
    behaviour->RemoveClick(door);  // an empty registry
    behaviour->ClearClick();
    auto r = Run("return table.concat(calls, ' ')");
    EXPECT_EQ(std::get<std::string>(r[0]), "Awake:true Start OnClick:false OnClick:true");

    // The function name is set after AddComponent has returned, so the call has to happen in the
    // next frame and not while the component is being added.
    auto* one = Engine::GameObject::Create("One")->AddComponent<Hollin::CallLuaBehaviour>();
    one->luaFunName = "Hint.Show";
    auto* two = Engine::GameObject::Create("Two")->AddComponent<Hollin::CallLuaBehaviour>();
    two->luaFunName = "Hint.Show";
    two->pamamList = {"a", "b"};
    player->Step(0.02f);
    // The last two entries are read in the order the objects were created. "Show:0" results from a
    // nil list as well as from an empty one.
    r = Run("return calls[#calls - 1], calls[#calls]");
    EXPECT_EQ(std::get<std::string>(r[0]), "Show:0");
    EXPECT_EQ(std::get<std::string>(r[1]), "Show:2");

    // From Lua it is a behaviour like the engine's own.
    LuaManager::GetInstance()->GetState()->binder().Function("", "door", [behaviour] { return behaviour; });
    r = Run("local b = door() b.enabled = false return b.enabled, tostring(b):find('Door') ~= nil");
    EXPECT_FALSE(std::get<bool>(r[0]));
    EXPECT_TRUE(std::get<bool>(r[1]));
    behaviour->SetEnabled(true);

    Testing::LogCapture log;
    // Destroy takes effect in the frame that follows, so the capture is opened before it and the
    // message is looked for after the step.
    Engine::Object::Destroy(door);
    player->Step(0.02f);
    EXPECT_TRUE(log.Contains(Engine::LogType::Log, "~Door was destroy!"));
}

}  // namespace
