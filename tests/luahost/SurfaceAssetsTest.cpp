/*
 * Checks what scripts can do with assets and the engine objects made from them: prefabs, XML
 * tables, sprites, and the listeners of interface events. The fixture puts a prefab on disk and
 * runs its scripts in the Lua host's own state; tests that need the configuration and atlas
 * bundles ship them first. Results come back as Lua values compared as text, and lists of bad
 * calls are matched against the messages they must raise. The final test uses a separate state, to
 * show what happens to tables made for the host.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "SurfaceFixture.h"
#include "app/LuaBehaviour.h"
#include "engine/archive/Zip.h"
#include "engine/assets/AssetBundle.h"
#include "engine/core/GameObject.h"
#include "resources/AssetBundleMgr.h"
#include "support/SpriteFixtures.h"

namespace {

using Testing::LogCapture;
using Testing::SurfaceTest;
using Testing::Text;

// A panel with one child, placed at (2, 0) with scale 2.
constexpr const char* kPanel =
    R"({ "name": "Panel", "transform": { "position": [2, 0, 0], "scale": [2, 2, 1] },
    "children": [ { "name": "Label" } ] })";

// The scripts in the Lua host's state, with a built-in prefab and, on demand, the configuration and
// interface bundles (the icon atlas and its sprite table).
class SurfaceAssets : public Testing::SurfaceTest {
protected:
    // Tables built by ReadXMLDoc are made in the host's state, so these tests must run there to
    // receive them.
    bool InHostState() const override { return true; }

    void SetUp() override {
        // The prefab is written before the base class sets up, so it is already on disk when the
        // engine starts.
        std::filesystem::create_directories(dir / "package/resources");
        std::ofstream(dir / "package/resources/Panel.prefab") << kPanel;
        Testing::SurfaceTest::SetUp();
    }
    void TearDown() override { Testing::SurfaceTest::TearDown(); }

    std::filesystem::path Bundle(const std::string& name) const { return dir / "package/assets/res" / name; }

    void Put(const std::string& bundle, const std::map<std::string, std::string>& assets) {
        Testing::WriteAssetBundle(Bundle(bundle), assets);
    }

    void ShipTablesAndAtlas() { Testing::ShipSpriteFixtures(dir / "package/assets/res"); }
};

TEST_F(SurfaceAssets, APrefabFromTheBuiltInResourcesIsInstantiatedWhereAsked) {
    // Describe prints the name, child count, parent name, local position and world position in one
    // string, so a single comparison covers the whole placement. The globals are kept for the Run
    // calls that follow.
    Run(R"(
        prefab = Hollin.Util.LoadPrefab("Panel")
        parent = UnityEngine.GameObject.New("Parent")
        parent.transform.localPosition = UnityEngine.Vector3.New(10, 0, 0)
        function Describe(go)
            local t = go.transform
            return table.concat({ go.name, t.childCount, tostring(t.parent and t.parent.gameObject.name),
                                  tostring(t.localPosition), tostring(t.position) }, " ")
        end
    )");
    EXPECT_EQ(Text(Run("return tostring(prefab), prefab.name, prefab.objectCount")),
              "Panel (UnityEngine.Prefab)");
    // Panel and its child Label make two objects.
    EXPECT_EQ(Text(Run("return prefab.objectCount")), "2");
    EXPECT_EQ(Text(Run("return Hollin.Util.LoadPrefab('Nope') == nil")), "true");
    struct Case {
        const char* call;
        const char* described;
    };
    // The parent stands at x = 10 and the template at x = 2. By default the 2 is local, which puts
    // the copy at 12 in the world. With true as third argument the 2 is the world position, so the
    // local one becomes 2 - 10 = -8. A nil parent counts as none.
    const Case cases[] = {
        {"UnityEngine.GameObject.Instantiate(prefab)", "Panel 1 nil (2.00, 0.00, 0.00) (2.00, 0.00, 0.00)"},
        {"UnityEngine.GameObject.Instantiate(prefab, nil)",
         "Panel 1 nil (2.00, 0.00, 0.00) (2.00, 0.00, 0.00)"},
        {"UnityEngine.GameObject.Instantiate(prefab, parent.transform)",
         "Panel 1 Parent (2.00, 0.00, 0.00) (12.00, 0.00, 0.00)"},
        {"UnityEngine.Object.Instantiate(prefab, parent.transform, false)",
         "Panel 1 Parent (2.00, 0.00, 0.00) (12.00, 0.00, 0.00)"},
        // Keeping the world position reads the template's placement as world values.
        {"UnityEngine.Object.Instantiate(prefab, parent.transform, true)",
         "Panel 1 Parent (-8.00, 0.00, 0.00) (2.00, 0.00, 0.00)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(Run(std::string("return Describe(") + c.call + ")")), c.described) << c.call;
    // Each call made its own copy: the parent holds three.
    EXPECT_EQ(Text(Run("return parent.transform.childCount")), "3");
    // The scale follows the same reading: the template's 2 is taken as a world scale, and under a
    // parent of scale 1 the local scale is 2 as well.
    EXPECT_EQ(Text(Run(R"(
        local a = UnityEngine.GameObject.Instantiate(prefab, parent.transform, true)
        return tostring(a.transform.localScale))")),
              "(2.00, 2.00, 1.00)");
}

TEST_F(SurfaceAssets, InstantiateAndDestroyRefuseWhatTheyCannotUse) {
    // The transform is stored before its object is destroyed, because a later case needs a handle
    // whose object is gone.
    Run(R"(
        prefab = Hollin.Util.LoadPrefab("Panel")
        live = UnityEngine.GameObject.New("Live")
        gone = UnityEngine.GameObject.New("Gone")
        goneTf = gone.transform
        UnityEngine.GameObject.Destroy(gone)
    )");
    // Destroy takes effect as the frame passes, so one step is needed before the object counts as
    // destroyed.
    Steps(1);
    // Wrong kinds of argument are refused with the name of the method, while a destroyed parent or
    // a live scene object gets a message about the object itself. Destroy is reported under
    // UnityEngine.Object even when it is called through GameObject.
    ExpectErrors({
        {"UnityEngine.GameObject.Instantiate()",
         "invalid arguments to method: UnityEngine.GameObject.Instantiate"},
        {"UnityEngine.GameObject.Instantiate(nil)",
         "invalid arguments to method: UnityEngine.GameObject.Instantiate"},
        {"UnityEngine.Object.Instantiate('Panel')",
         "invalid arguments to method: UnityEngine.Object.Instantiate"},
        {"UnityEngine.Object.Instantiate(prefab, 5)",
         "invalid arguments to method: UnityEngine.Object.Instantiate"},
        {"UnityEngine.Object.Instantiate(prefab, live.transform, 'yes')",
         "invalid arguments to method: UnityEngine.Object.Instantiate"},
        {"UnityEngine.GameObject.Instantiate(prefab, goneTf)", "has been destroyed"},
        {"UnityEngine.GameObject.Instantiate(live)", "this engine does not copy scene objects"},
        {"UnityEngine.Object.Instantiate(live, live.transform)", "this engine does not copy scene objects"},
        {"UnityEngine.GameObject.Destroy()", "invalid arguments to method: UnityEngine.Object.Destroy"},
        {"return prefab.name()", "attempt to call"},
        {"prefab.name = 'x'", "read-only"},
        {"Hollin.Util.LoadPrefab()", "invalid arguments to method: Hollin.Util.LoadPrefab"},
        {"Hollin.Util.LoadPrefab(7)", "invalid arguments to method: Hollin.Util.LoadPrefab"},
    });
    // The metamethod is called by hand because Lua does not consult __eq when a userdata is
    // compared with nil; a plain gone == nil would be false even for a destroyed object.
    EXPECT_EQ(
        Text(Run("return getmetatable(gone).__eq(gone, nil) and UnityEngine.GameObject.Find('Gone') == nil")),
        "true");
    Run("UnityEngine.GameObject.Destroy(live)");
    Steps(1);
    EXPECT_EQ(Text(Run("return getmetatable(live).__eq(live, nil)")), "true");
}

TEST_F(SurfaceAssets, LoadAssetReadsPrefabsOfTheBehavioursBundle) {
    Engine::Archive::ZipWriter w;
    // The archive stores the prefab under Assets/, while the scripts ask for Item.prefab alone.
    // The full path shows again in the text of the loaded prefab.
    w.Add("Assets/Item.prefab", std::string_view(R"({ "name": "Item" })"));
    std::filesystem::create_directories(dir / "bundles");
    w.Save((dir / "bundles/items.bundle").string());

    auto* withBundle = Engine::GameObject::Create("WithBundle")->AddComponent<Hollin::LuaBehaviour>();
    withBundle->OnInit(Engine::AssetBundle::LoadFromFile((dir / "bundles/items.bundle").string()), "");
    // This behaviour never gets OnInit, so it has no bundle, and LoadAsset must give nil instead
    // of an error.
    auto* without = Engine::GameObject::Create("Without")->AddComponent<Hollin::LuaBehaviour>();
    // Passing the components as arguments turns them into Lua objects, and Keep stores them as
    // globals for the chunks below.
    lua->DoString("function Keep(a, b) withBundle, without = a, b end");
    lua->CallFunction("Keep", withBundle, without);

    struct Case {
        const char* code;
        const char* result;
    };
    const Case cases[] = {
        {"return tostring(withBundle:LoadAsset('Item.prefab'))", "Assets/Item.prefab (UnityEngine.Prefab)"},
        {"return UnityEngine.GameObject.Instantiate(withBundle:LoadAsset('Item.prefab')).name", "Item"},
        {"return withBundle:LoadAsset('Nope.prefab') == nil", "true"},
        {"return without:LoadAsset('Item.prefab') == nil", "true"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(Run(c.code)), c.result) << c.code;

    ExpectErrors({
        {"withBundle:LoadAsset()", "invalid arguments to method: Hollin.LuaBehaviour.LoadAsset"},
        {"withBundle:LoadAsset(1)", "invalid arguments to method: Hollin.LuaBehaviour.LoadAsset"},
        {"Hollin.LuaBehaviour.LoadAsset(nil, 'Item.prefab')",
         "invalid arguments to method: Hollin.LuaBehaviour.LoadAsset"},
    });
    // The object goes at once, without a step, but the Lua global still refers to it. The call
    // must then report the destroyed object and not reach into it.
    Engine::Object::DestroyImmediate(withBundle->gameObject());
    ExpectErrors({{"withBundle:LoadAsset('Item.prefab')", "has been destroyed"}});
}

TEST_F(SurfaceAssets, ReadXMLDocKeysTheRowsWithAttributesByTheirPlace) {
    // The second item has no attributes: it yields no row but still takes place 2, while the XML
    // comment takes none, so the third item is row "3". Keys are strings, which is why rows[1]
    // finds nothing. The keys are sorted before joining because pairs has no fixed order.
    auto r = Run(R"(
        local rows = Hollin.Util.ReadXMLDoc([[<root><item id="1" name="a"/><item/><!-- x --><item id="3"/></root>]])
        local keys = {}
        for k, v in pairs(rows) do keys[#keys + 1] = type(k) .. ":" .. k end
        table.sort(keys)
        return table.concat(keys, ","), rows["1"].name, rows["1"].id, rows["3"].id, rows[1] == nil,
               next(Hollin.Util.ReadXMLDoc("<root/>")) == nil
    )");
    EXPECT_EQ(Text(r, 0), "string:1,string:3");
    EXPECT_EQ(Text(r, 1), "a");
    EXPECT_EQ(Text(r, 2), "1");  // attribute values stay texts
    EXPECT_EQ(Text(r, 3), "3");
    EXPECT_EQ(Text(r, 4), "true");
    EXPECT_EQ(Text(r, 5), "true");
    EXPECT_EQ(Text(Run("return type(Hollin.Util.ReadXMLDoc('<root><item a=\"1\"/></root>')['1'].a)")),
              "string");
    // Malformed or empty text raises the parser's message; a missing, wrong or surplus argument is
    // refused by the binding.
    ExpectErrors({
        {"Hollin.Util.ReadXMLDoc('<root><item')", "at line 1"},
        {"Hollin.Util.ReadXMLDoc('')", "No document element found"},
        {"Hollin.Util.ReadXMLDoc()", "invalid arguments to method: Hollin.Util.ReadXMLDoc"},
        {"Hollin.Util.ReadXMLDoc({})", "invalid arguments to method: Hollin.Util.ReadXMLDoc"},
        {"Hollin.Util.ReadXMLDoc('<a/>', 1)", "invalid arguments to method: Hollin.Util.ReadXMLDoc"},
    });
}

TEST_F(SurfaceAssets, ReadXMLConfigFileReadsATableOfTheConfigurationBundle) {
    ShipTablesAndAtlas();
    // Row "5" must be missing, so the table ends after its fourth row.
    auto r = Run(R"(
        local rows = Hollin.Util.ReadXMLConfigFile("sprite2atlas.bytes")
        return rows["1"].name, rows["4"].name, rows["5"] == nil
    )");
    EXPECT_EQ(Text(r, 0), "coin");
    EXPECT_EQ(Text(r, 1), "ghost");
    EXPECT_EQ(Text(r, 2), "true");

    LogCapture log;
    // An unknown table is not a Lua error: the script gets nil and the reason goes to the log. A
    // missing or nil name, below, does raise one.
    EXPECT_EQ(Text(Run("return Hollin.Util.ReadXMLConfigFile('nosuchtable') == nil")), "true");
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "ReadXMLConfigFile doc is nil ... nosuchtable"));
    ExpectErrors({
        {"Hollin.Util.ReadXMLConfigFile()", "invalid arguments to method: Hollin.Util.ReadXMLConfigFile"},
        {"Hollin.Util.ReadXMLConfigFile(nil)", "invalid arguments to method: Hollin.Util.ReadXMLConfigFile"},
    });
}

TEST_F(SurfaceAssets, ImageSpriteIsSetFromTheSpriteManagerAndCleared) {
    ShipTablesAndAtlas();
    // The property is read back after each assignment, so the value comes from the image and not
    // from the local variable. Assigning nil clears the image, yet coin still answers with its
    // name, so clearing does not destroy the sprite.
    auto r = Run(R"(
        local image = UnityEngine.GameObject.New("Icon"):AddComponent("Image")
        local before = image.sprite == nil
        local coin = SpriteManager.instance:GetSprite("coin")
        image.sprite = coin
        local shown = image.sprite.name
        image.sprite = SpriteManager.instance:GetSprite("gem")
        local swapped = tostring(image.sprite)
        image.sprite = nil
        return before, shown, swapped, image.sprite == nil, coin.name
    )");
    EXPECT_EQ(Text(r, 0), "true");
    EXPECT_EQ(Text(r, 1), "coin");
    EXPECT_EQ(Text(r, 2), "gem (UnityEngine.Sprite)");
    EXPECT_EQ(Text(r, 3), "true");
    EXPECT_EQ(Text(r, 4), "coin");
    Run("img = UnityEngine.GameObject.New('I'):AddComponent('Image')");
    // nil is the one value other than a sprite seen to work above; a sprite's name as text, or an
    // engine object of another type, is refused.
    ExpectErrors({
        {"img.sprite = 'coin'", "invalid value for property: UnityEngine.UI.Image.sprite"},
        {"img.sprite = img", "invalid value for property: UnityEngine.UI.Image.sprite"},
        {"SpriteManager.instance:GetSprite('coin').name = 'x'", "read-only"},
    });
}

TEST_F(SurfaceAssets, RemoveListenerRemovesTheListenerOfThatFunctionOnly) {
    // The button's list goes from f, g, f to g, f, because one call removes one entry, the
    // earliest. The first Invoke therefore gives "g f". After the bar the list is emptied, a
    // further removal of g does nothing, and the second Invoke adds nothing. The toggle keeps just
    // other, which receives the value passed to Invoke.
    auto r = Run(R"(
        local got = {}
        local function f() got[#got + 1] = "f" end
        local function g() got[#got + 1] = "g" end
        local button = UnityEngine.GameObject.New("B"):AddComponent("Button")
        button.onClick:AddListener(f)
        button.onClick:AddListener(g)
        button.onClick:AddListener(f)
        button.onClick:RemoveListener(f)                -- the first f goes
        button.onClick:RemoveListener(function() end)   -- never added: nothing
        button.onClick:Invoke()
        got[#got + 1] = "|"
        button.onClick:RemoveListener(f)
        button.onClick:RemoveListener(g)
        button.onClick:RemoveListener(g)
        button.onClick:Invoke()
        local toggle = UnityEngine.GameObject.New("T"):AddComponent("Toggle")
        local function on(v) got[#got + 1] = "on:" .. tostring(v) end
        local function other(v) got[#got + 1] = "other:" .. tostring(v) end
        toggle.onValueChanged:AddListener(on)
        toggle.onValueChanged:AddListener(other)
        toggle.onValueChanged:RemoveListener(on)
        toggle.onValueChanged:Invoke(true)
        return table.concat(got, " ")
    )");
    EXPECT_EQ(Text(r), "g f | other:true");
    Run("b = UnityEngine.GameObject.New('B2'):AddComponent('Button')");
    ExpectErrors({
        {"b.onClick:RemoveListener()",
         "invalid arguments to method: UnityEngine.Events.UnityEvent.RemoveListener"},
        {"b.onClick:RemoveListener(nil)",
         "invalid arguments to method: UnityEngine.Events.UnityEvent.RemoveListener"},
        {"b.onClick:RemoveListener('f')",
         "invalid arguments to method: UnityEngine.Events.UnityEvent.RemoveListener"},
    });
}

TEST_F(SurfaceAssets, UtilIsAClassWhoseObjectsHaveNothingOfTheirOwn) {
    // Uid returns the part after the underscore, "b" for "a_b". rawequal compares identity without
    // metamethods, so false shows that each New makes a separate object.
    auto r = Run(R"(
        local u = Hollin.Util.New()
        return tostring(u):match("^Hollin.Util") ~= nil, Hollin.Util.Uid("a_b"), rawequal(u, Hollin.Util.New()),
               Hollin.Util.CheckEnvironment()
    )");
    EXPECT_EQ(Text(r, 0), "true");
    EXPECT_EQ(Text(r, 1), "b");
    EXPECT_EQ(Text(r, 2), "false");
    EXPECT_EQ(Text(r, 3), "true");
    ExpectErrors({{"Hollin.Util.New(1)", "invalid arguments to ctor method: Hollin.Util.New"}});
}

// A state of its own, not the Lua host's: the rows cannot be made for it.
TEST_F(SurfaceTest, ReadXMLDocOutsideTheHostsStateGivesNoForeignTable) {
    // The same chunk runs twice, and what differs between the runs is whether the Lua host exists.
    const char* read = "return Hollin.Util.ReadXMLDoc('<root><item a=\"1\"/></root>') == nil";
    {
        // No host has been created yet, so there is no state to build the table in: the script
        // gets nil and the log an Error entry.
        LogCapture log;
        EXPECT_EQ(Text(Run(read)), "true");
        EXPECT_TRUE(log.Contains(Engine::LogType::Error, "Util ReadXMLDoc create lua table failed...."));
    }
    // Asking for the instance creates the host. The rows can now be made, but they belong to the
    // host's state, and a table of one Lua state must not be pushed into another, so the call
    // raises an error.
    Hollin::LuaManager::GetInstance();
    EXPECT_NE(ErrorOf(read).find("Hollin.Util.ReadXMLDoc: the rows were read into another Lua state"),
              std::string::npos);
}

}  // namespace
