/*
 * Runs small Lua scripts against the UnityEngine and DG.Tweening tables and compares what they
 * return, or the errors they raise, with fixed texts. The fixture binds a fresh Lua state for each
 * test, so a global set in one Run is there for later Run and ExpectErrors calls of the same test,
 * while locals end with their chunk. Results come back as a vector that Text reads by index. Where
 * an outcome depends on frames, Steps must come between the script that starts the work and the
 * one that looks at it.
 */
#include <gtest/gtest.h>

#include <string>

#include "SurfaceFixture.h"
#include "engine/core/GameObject.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/Transform.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Button.h"

namespace {

using Testing::SurfaceTest;

using Testing::Text;

// Gives these tests a suite name of their own. InHostState stays false, so SetUp fills state,
// which the test that calls state directly relies on.
class SurfaceEngine : public SurfaceTest {};

// The root is switched off before the table is built, which is what separates the child's
// activeSelf (true) from its activeInHierarchy (false). rawequal checks identity: the same Lua
// object has to come back by different routes, not an equal copy. Absences go in as "== nil"
// results, since a nil inside the table would make #out and unpack unreliable.
TEST_F(SurfaceEngine, SceneObjectsTransformsAndComponentsByName) {
    auto r = Run(R"(
        local GO = UnityEngine.GameObject
        local root = GO.New("Root")
        local child = GO.New("Child")
        child.transform:SetParent(root.transform)
        child.transform.localPosition = UnityEngine.Vector3.New(1, 2, 3)
        child.name = "Kid"
        root:SetActive(false)
        local t = child:AddComponent("Text")
        local out = {
            root.transform.childCount, rawequal(root.transform:GetChild(0), child.transform),
            tostring(child.transform.localPosition), child.activeSelf, child.activeInHierarchy,
            rawequal(root.transform:Find("Kid"), child.transform), rawequal(child.transform.parent, root.transform),
            rawequal(child:GetComponent("Text"), t), child:GetComponent("Button") == nil,
            tostring(t), rawequal(t.gameObject, child), GO.Find("Root") == nil,  -- inactive objects are not found
            UnityEngine.Vector3.New(1, 2, 3) == child.transform.localPosition, t.enabled,
        }
        root:SetActive(true)
        t.enabled = false
        out[#out + 1] = child.activeInHierarchy
        out[#out + 1] = t.enabled
        return unpack(out)
    )");
    // Follows the order of the script's table: the fifth is activeInHierarchy under the inactive
    // root, the tenth prints the new name Kid rather than Child, and the last two were appended
    // after the root came back on and the text was disabled.
    const char* expected[] = {"1",    "true", "(1.00, 2.00, 3.00)",        "true", "false", "true", "true",
                              "true", "true", "Kid (UnityEngine.UI.Text)", "true", "true",  "true", "true",
                              "true", "false"};
    // Has to end the test on a mismatch, because the loop below indexes expected by the size of r.
    ASSERT_EQ(r.size(), std::size(expected));
    // The message counts from 1 as Lua does: a failure at i = 4 prints "result 5".
    for (std::size_t i = 0; i < r.size(); ++i)
        EXPECT_EQ(Text(r, i), expected[i]) << "result " << i + 1;
}

// The object and its transform are kept in globals, so that the same two handles can be tried
// before and after the destruction takes place.
TEST_F(SurfaceEngine, DestroyedObjectsReadAsNilAndRefuseTheirMembers) {
    Run(R"(
        go = UnityEngine.GameObject.New("Gone")
        tf = go.transform
        UnityEngine.Object.Destroy(go)
        UnityEngine.Object.Destroy(nil)  -- nothing to destroy
    )");
    EXPECT_EQ(Text(Run("return go.name")), "Gone");  // takes effect at the end of the frame
    // Without this the checks below would still meet a live object, as the name read above shows.
    Steps(1);
    // The metamethod is called by hand because Lua's == never consults __eq for operands of
    // different types: a plain go == nil is false for a userdata, even a destroyed one.
    auto r = Run(R"(
        local eq = getmetatable(go).__eq
        return eq(go, nil), eq(tf, nil), tostring(go), UnityEngine.GameObject.Find("Gone") == nil
    )");
    EXPECT_EQ(Text(r, 0), "true");
    EXPECT_EQ(Text(r, 1), "true");
    // Printing a dead handle gives a text instead of raising, unlike the member reads below.
    EXPECT_EQ(Text(r, 2), "null");
    EXPECT_EQ(Text(r, 3), "true");
    // The transform was not passed to Destroy itself, yet its handle fails in the same way, since
    // it goes with its object.
    ExpectErrors({
        {"return go.name", "has been destroyed"},
        {"go:SetActive(true)", "has been destroyed"},
        {"return tf.childCount", "has been destroyed"},
    });
}

TEST_F(SurfaceEngine, BadArgumentsRaiseTheBindingLayersTexts) {
    // Global on purpose: each case below is a chunk of its own and could not see a local.
    Run("obj = UnityEngine.GameObject.New('A')");
    // Messages are matched as substrings. GetChild(0) is out of bounds because the object has no
    // children, and the text repeats the index asked for. An unknown component name raises,
    // whereas a known type that the object lacks reads as nil, as the first test shows with
    // Button. The string 'yes' is refused rather than taken as true.
    ExpectErrors({
        {"obj:SetActive()", "invalid arguments to method: UnityEngine.GameObject.SetActive"},
        {"obj:SetActive('yes')", "invalid arguments to method: UnityEngine.GameObject.SetActive"},
        {"obj:GetComponent('Nope')", "no component type named \"Nope\""},
        {"obj:AddComponent('Transform')", "cannot be added"},
        {"obj:AddComponent()", "invalid arguments to method: UnityEngine.GameObject.AddComponent"},
        {"obj.transform:GetChild(0)", "Transform child out of bounds: 0"},
        {"obj.transform:GetChild(-1)", "Transform child out of bounds: -1"},
        {"obj.transform.localPosition = 5",
         "invalid value for property: UnityEngine.Transform.localPosition"},
        {"obj.activeSelf = false", "read-only"},
        {"UnityEngine.GameObject.New(1, 2)", "invalid arguments to ctor method: UnityEngine.GameObject.New"},
        {"UnityEngine.Vector3.New('x')", "invalid arguments to ctor method: UnityEngine.Vector3.New"},
        {"UnityEngine.Screen.width = 3", "read-only"},
        {"UnityEngine.PlayerPrefs.SetInt('k')",
         "invalid arguments to method: UnityEngine.PlayerPrefs.SetInt"},
        {"UnityEngine.Input.GetKey()", "invalid arguments to method: UnityEngine.Input.GetKey"},
    });
}

// Each listener appends to got, so one text checks both which events fired and in what order. The
// second Invoke follows RemoveAllListeners and must add nothing, leaving a single "click". The
// toggle is set to the opposite of its current state, so the test doesn't depend on the initial
// one. Raising the slider's maxValue adds no entry of its own.
TEST_F(SurfaceEngine, ControlsAndTheirEvents) {
    auto r = Run(R"(
        local go = UnityEngine.GameObject.New("Controls")
        local got = {}
        local button = go:AddComponent("Button")
        button.onClick:AddListener(function() got[#got + 1] = "click" end)
        button.onClick:Invoke()
        button.onClick:RemoveAllListeners()
        button.onClick:Invoke()
        local toggle = UnityEngine.GameObject.New("T"):AddComponent("Toggle")
        toggle.onValueChanged:AddListener(function(on) got[#got + 1] = "toggle:" .. tostring(on) end)
        local want = not toggle.isOn
        toggle.isOn = want
        local slider = UnityEngine.GameObject.New("S"):AddComponent("Slider")
        slider.onValueChanged:AddListener(function(v) got[#got + 1] = "slider:" .. v end)
        slider.maxValue = 10
        slider.value = 4
        local field = UnityEngine.GameObject.New("F"):AddComponent("InputField")
        field.onValueChanged:AddListener(function(s) got[#got + 1] = "field:" .. s end)
        field.text = "hi"
        local drop = UnityEngine.GameObject.New("D"):AddComponent("Dropdown")
        drop.options = { "a", "b", "c" }
        drop.onValueChanged:AddListener(function(i) got[#got + 1] = "drop:" .. i end)
        drop.value = 2
        button.interactable = false
        return table.concat(got, " ") == "click toggle:" .. tostring(want) .. " slider:4 field:hi drop:2" or
                   table.concat(got, " "), #drop.options, button.interactable, slider.normalizedValue
    )");
    // On a mismatch the script's "or" returns the collected text instead of true, so the failure
    // shows what fired.
    EXPECT_EQ(Text(r, 0), "true");
    EXPECT_EQ(Text(r, 1), "3");
    EXPECT_EQ(Text(r, 2), "false");
    // 4 in a range from 0 to 10; not a whole number, so Text formats it with %g.
    EXPECT_EQ(Text(r, 3), "0.4");
}

// A script can hold an event longer than the control it came from. Using it then has to raise a
// Lua error, not reach into the destroyed button.
TEST_F(SurfaceEngine, AnEventHandleOutlivingItsControlRaises) {
    auto* go = Engine::GameObject::Create("B");
    auto* button = go->AddComponent<Engine::Button>();
    state->DoString("function Keep(b) ev = b.onClick end");
    // Has to run before the destruction: Keep stores the event handle, not the button, in the
    // global ev.
    state->CallFunction("Keep", button);
    // Destroys at once, so no Steps is needed here, unlike with Object.Destroy.
    Engine::Object::DestroyImmediate(go);
    ExpectErrors({
        {"ev:AddListener(function() end)", "The control of this event has been destroyed."},
        {"ev:Invoke()", "The control of this event has been destroyed."},
    });
    // A live control, so the errors below come from the argument check and not from a destroyed
    // owner.
    Run("b2 = UnityEngine.GameObject.New('B2'):AddComponent('Button')");
    ExpectErrors({
        {"b2.onClick:AddListener(nil)",
         "invalid arguments to method: UnityEngine.Events.UnityEvent.AddListener"},
        {"b2.onClick:AddListener(1)",
         "invalid arguments to method: UnityEngine.Events.UnityEvent.AddListener"},
    });
}

TEST_F(SurfaceEngine, WhatTheEngineLacksHasItsNameAndRefusesItsMembers) {
    // Reading, assigning and calling are each tried, since Lua sends them through different
    // metamethods (__index, __newindex and __call).
    ExpectErrors({
        {"return UnityEngine.Physics.Raycast", "Physics is not supported by this engine"},
        {"UnityEngine.Animator.speed = 1", "Animator is not supported by this engine"},
        {"UnityEngine.Light()", "Light is not supported by this engine"},
        {"return UnityEngine.MeshRenderer.enabled", "MeshRenderer is not supported by this engine"},
        {"return UnityEngine.Collider.bounds", "Collider is not supported by this engine"},
    });
    // The deferred classes are not there until a script requires them.
    auto r = Run(R"(
        local before = rawget(UnityEngine, "BoxCollider") == nil
        local box = require("UnityEngine.BoxCollider")
        local body = require("Rigidbody")
        local rt = require("UnityEngine.RenderTexture")
        return before, rawequal(box, UnityEngine.BoxCollider), tostring(body), rawequal(rt, UnityEngine.RenderTexture),
               rawget(UnityEngine, "MeshCollider") == nil, rawget(UnityEngine, "Animation") == nil
    )");
    // The script took this with rawget before its first require. rawget bypasses metamethods, so
    // looking for the class cannot itself bring it in.
    EXPECT_EQ(Text(r, 0), "true");
    EXPECT_EQ(Text(r, 1), "true");
    // Required by its short name, the class still prints its full one.
    EXPECT_EQ(Text(r, 2), "UnityEngine.Rigidbody (not supported)");
    EXPECT_EQ(Text(r, 3), "true");
    // This class and the next were never required, so loading three others must not have brought
    // them along.
    EXPECT_EQ(Text(r, 4), "true");
    EXPECT_EQ(Text(r, 5), "true");
    ExpectErrors({
        {"return require('UnityEngine.BoxCollider').size", "BoxCollider is not supported by this engine"},
        {"require('CharacterController'):Move(1)", "CharacterController is not supported by this engine"},
    });
}

// The tween writes through a Lua setter into the local v, which the global value() exposes to the
// later chunk. The sequence appends letters to order, with a 0.05 second gap between them.
TEST_F(SurfaceEngine, TweensRunFromLuaAndTheirHandlesEndWithThem) {
    Run(R"(
        local v = 0
        value = function() return v end
        done = false
        tw = DG.Tweening.DOTween.To(function() return v end, function(x) v = x end, 10, 0.1)
        tw:SetEase(DG.Tweening.Ease.Linear):OnComplete(function() done = true end)
        seq = DG.Tweening.DOTween.Sequence()
        order = ""
        seq:AppendCallback(function() order = order .. "a" end):AppendInterval(0.05)
           :AppendCallback(function() order = order .. "b" end)
    )");
    // Has to carry the player past the tween's 0.1 seconds as well as the sequence's interval.
    Steps(6);
    auto r = Run("return value(), done, order, tw == nil or getmetatable(tw).__eq(tw, nil)");
    EXPECT_EQ(Text(r, 0), "10");
    EXPECT_EQ(Text(r, 1), "true");
    EXPECT_EQ(Text(r, 2), "ab");
    // The finished tween's handle is still a userdata, so the script falls through from == to
    // calling __eq directly.
    EXPECT_EQ(Text(r, 3), "true");
    // The last case is raised on a sequence but names DG.Tweening.Tween, the class that the method
    // is bound on. Ease 99 has the right type and fails on its value, hence the different text.
    ExpectErrors({
        {"DG.Tweening.DOTween.To(nil, function() end, 1, 1)",
         "invalid arguments to method: DG.Tweening.DOTween.To"},
        {"DG.Tweening.DOTween.To(1, 2)", "invalid arguments to method: DG.Tweening.DOTween.To"},
        {"DG.Tweening.DOTween.Sequence():SetEase(99)", "no ease 99"},
        {"DG.Tweening.DOTween.Sequence():OnComplete(nil)",
         "invalid arguments to method: DG.Tweening.Tween.OnComplete"},
    });
}

TEST_F(SurfaceEngine, PlatformLibraries) {
    auto r = Run(R"(
        local P = UnityEngine.PlayerPrefs
        P.SetInt("n", 5)
        P.SetString("s", "text")
        UnityEngine.Application.targetFrameRate = 45
        local label = UnityEngine.GameObject.New("L"):AddComponent("TextMeshLabel")
        label.text = "<color=#FF0000>red</color>"
        return P.GetInt("n"), P.GetInt("missing", 9), P.GetString("s"), P.HasKey("s"),
               UnityEngine.Application.targetFrameRate, type(UnityEngine.Application.persistentDataPath),
               UnityEngine.Screen.width > 0, UnityEngine.SleepTimeout.NeverSleep, UnityEngine.Input.touchCount,
               tostring(label):match("TMPro.TextMeshProUGUI") ~= nil, label.supportRichText, label.text
    )");
    // The second is the default passed for a missing key. The label is added as TextMeshLabel but
    // prints a TMPro type name, and its text comes back with the colour tags intact.
    const char* expected[] = {"5",    "9",  "text", "true", "45",   "string",
                              "true", "-1", "0",    "true", "true", "<color=#FF0000>red</color>"};
    ASSERT_EQ(r.size(), std::size(expected));
    for (std::size_t i = 0; i < r.size(); ++i)
        EXPECT_EQ(Text(r, i), expected[i]) << "result " << i + 1;
    // Read from the native side, to show that the script's SetInt reached the engine's store and
    // not just a Lua table.
    EXPECT_EQ(Engine::PlayerPrefs::GetInt("n"), 5);
}

}  // namespace
