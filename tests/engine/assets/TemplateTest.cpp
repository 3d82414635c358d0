/*
 * Parses JSON templates into checked descriptions of object trees, instantiates them into the
 * running scene, and compares the result or the error text. Parsing resolves component types,
 * fields, references and included templates, so most mistakes surface there as TemplateError.
 * Instantiate then builds the objects, sets their fields and wakes them last, returning null with
 * a logged error if that fails. The components below publish their fields through Fields and
 * record calls in a shared list, which lets the tests check order. They must be registered before
 * a template naming them is parsed.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/archive/Zip.h"
#include "engine/assets/Asset.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/Template.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Scene.h"
#include "support/PlayerFixture.h"

namespace {

using Engine::FieldTable;
using Engine::GameObject;
using Engine::Ref;
using Engine::Template;

// One list is shared by the components of all tests, so SetUp empties it. Being a function-local
// static, it exists before its first use.
std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}

// textAtAwake copies the text at the moment of waking. If fields were set after Awake, it would
// stay empty even though text ends up right.
struct Label : Engine::Behaviour {
    std::string text;
    int fontSize = 0;
    Engine::Color color;
    std::string textAtAwake;
    void SetText(const std::string& t) { text = t; }
    void Awake() override {
        textAtAwake = text;
        Calls().push_back("Awake " + name());
    }
    void OnDestroy() override { Calls().push_back("OnDestroy " + name()); }
    // text goes through a setter and the other two straight into members, so both ways of
    // publishing a field are covered. The order counts: the registration test expects fontSize at
    // index 1.
    static void Fields(FieldTable<Label>& f) {
        f.Add("text", &Label::SetText).Add("fontSize", &Label::fontSize).Add("color", &Label::color);
    }
};

// This is a plain record, not a component, and publishes fields the same way so that lists of it
// can be read. Its reference has the base type Object and so accepts both game objects and
// components.
struct Item {
    std::string name;
    Ref<Engine::Object> ref;
    static void Fields(FieldTable<Item>& f) { f.Add("name", &Item::name).Add("ref", &Item::ref); }
};

// Has one field for each kind of value the tests need: a list of records, references of three
// types, a list of numbers, vectors, a rectangle and a boolean. items has to stay first, because
// the registration test looks at entry 0.
struct Binder : Engine::Behaviour {
    std::vector<Item> items;
    Ref<Label> label;
    Ref<GameObject> target;
    Ref<Engine::RectTransform> area;
    std::vector<float> weights;
    Engine::Vector3 offset;
    Engine::Rect bounds;
    bool flag = false;
    static void Fields(FieldTable<Binder>& f) {
        f.Add("items", &Binder::items)
            .Add("label", &Binder::label)
            .Add("target", &Binder::target)
            .Add("area", &Binder::area)
            .Add("weights", &Binder::weights)
            .Add("offset", &Binder::offset)
            .Add("bounds", &Binder::bounds)
            .Add("flag", &Binder::flag);
    }
};

// Refuses a value the way a component with checks of its own would.
struct Picky : Engine::Behaviour {
    void SetLimit(int v) {
        // The limit is a well-formed integer as far as parsing can tell, so this exception first
        // arises when Instantiate sets the field.
        if (v < 0) throw std::invalid_argument("limit must not be negative");
    }
    void Awake() override { Calls().push_back("Awake picky"); }
    static void Fields(FieldTable<Picky>& f) { f.Add("limit", &Picky::SetLimit); }
};

class TemplateTest : public Testing::PlayerTest {
protected:
    // The base class starts the player first. The registry is then reset, which drops types that a
    // test such as the one with Ordered has registered, before the three common ones are added.
    void SetUp() override {
        PlayerTest::SetUp();
        Calls().clear();
        Engine::ComponentRegistry::ResetForTests();
        Engine::RegisterComponent<Label>("Label");
        Engine::RegisterComponent<Binder>("Binder");
        Engine::RegisterComponent<Picky>("Picky");
    }
    std::size_t Objects() const { return Engine::Scene::active()->objectCount(); }
};

// A reference is a path from the template's root, with an optional component type after a colon.
// "Tips/Label:Label" is a component, "Box" a game object, "" the root itself and ":RectTransform"
// a component of the root. Box2 is there so that "Box" has to match a whole name and not a prefix.
constexpr const char* kPanel = R"({
  "name": "Panel", "rect": { "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [10, 20] },
  "components": [ { "type": "Binder",
      "items": [ { "name": "tips", "ref": "Tips/Label:Label" }, { "name": "box", "ref": "Box" },
                 { "name": "none", "ref": null } ],
      "label": "Tips/Label:Label", "target": "", "area": ":RectTransform", "weights": [1, 2.5],
      "offset": [1, 2], "bounds": [0, 0, 4, 3], "flag": true } ],
  "children": [
    { "name": "Tips", "active": false, "children": [
        { "name": "Label", "components": [ { "type": "Label", "fontSize": 24, "text": "hi", "color": [1, 0, 0] } ] } ] },
    { "name": "Box", "transform": { "position": [5, 6, 7], "rotation": 90, "scale": [2, 2] } },
    { "name": "Box2" } ] })";

TEST_F(TemplateTest, InstantiateBuildsTheTreeWithItsValuesBeforeAnythingWakes) {
    auto t = Template::Parse(kPanel, "Panel.prefab");
    // Counts the whole tree: Panel, Tips, Label, Box and Box2.
    ASSERT_EQ(t->objectCount(), 5u);
    GameObject* panel = t->Instantiate();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->name(), "Panel");
    auto* rect = dynamic_cast<Engine::RectTransform*>(panel->transform());
    // A "rect" key gives the object a RectTransform, while Box with "transform" gets a plain one,
    // which the cast to null further down confirms.
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->anchorMax(), Engine::Vector2(1, 1));
    EXPECT_EQ(rect->sizeDelta(), Engine::Vector2(10, 20));
    ASSERT_EQ(panel->transform()->childCount(), 3);
    EXPECT_EQ(panel->transform()->GetChild(0)->name(), "Tips");
    EXPECT_EQ(panel->transform()->GetChild(2)->name(), "Box2");
    GameObject* tips = panel->transform()->GetChild(0)->gameObject();
    EXPECT_FALSE(tips->activeSelf());
    Engine::Transform* box = panel->transform()->Find("Box");
    EXPECT_EQ(dynamic_cast<Engine::RectTransform*>(box), nullptr);
    EXPECT_EQ(box->localPosition(), Engine::Vector3(5, 6, 7));
    EXPECT_EQ(box->localRotation(), 90);
    // Two numbers fill x and y and leave z at 0, for a scale just as for a position or the offset
    // below.
    EXPECT_EQ(box->localScale(), Engine::Vector3(2, 2, 0));

    auto* label = panel->transform()->Find("Tips/Label")->gameObject()->GetComponent<Label>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text, "hi");
    EXPECT_EQ(label->fontSize, 24);
    // The document gives three numbers, and the alpha is filled in as 1.
    EXPECT_EQ(label->color, (Engine::Color{1, 0, 0, 1}));

    auto* binder = panel->GetComponent<Binder>();
    ASSERT_NE(binder, nullptr);
    ASSERT_EQ(binder->items.size(), 3u);
    EXPECT_EQ(binder->items[0].name, "tips");
    // References must point at objects of this very copy, so they are compared by identity with
    // what was found by walking the tree.
    EXPECT_TRUE(binder->items[0].ref == label);
    EXPECT_TRUE(binder->items[1].ref == box->gameObject());
    EXPECT_TRUE(binder->items[2].ref == nullptr);
    EXPECT_TRUE(binder->label == label);
    EXPECT_TRUE(binder->target == panel);
    EXPECT_TRUE(binder->area == rect);
    EXPECT_EQ(binder->weights, (std::vector<float>{1, 2.5f}));
    EXPECT_EQ(binder->offset, Engine::Vector3(1, 2, 0));
    EXPECT_EQ(binder->bounds, (Engine::Rect{0, 0, 4, 3}));
    EXPECT_TRUE(binder->flag);

    // The label sits under an inactive object: it has not woken. Once active, it saw its values.
    EXPECT_TRUE(Calls().empty());
    // Activating Tips wakes the label beneath it. Its text had been set long before, so Awake sees
    // "hi".
    tips->SetActive(true);
    EXPECT_EQ(label->textAtAwake, "hi");
}

TEST_F(TemplateTest, EveryInstantiateIsAnIndependentCopy) {
    auto t = Template::Parse(kPanel, "Panel.prefab");
    GameObject* parent = GameObject::Create("Parent");
    // Other takes index 0 under Parent, so the check for index 1 below shows that a new copy is
    // appended after existing children.
    GameObject::Create("Other")->transform()->SetParent(parent->transform());
    GameObject* a = t->Instantiate(parent->transform());
    GameObject* b = t->Instantiate();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->transform()->parent(), parent->transform());
    EXPECT_EQ(a->transform()->GetSiblingIndex(), 1);
    EXPECT_EQ(b->transform()->parent(), nullptr);
    auto* binderB = b->GetComponent<Binder>();
    // If references were resolved once per template instead of once per copy, b would point into
    // a.
    EXPECT_TRUE(binderB->target == b);
    EXPECT_TRUE(binderB->label == b->transform()->Find("Tips/Label")->gameObject()->GetComponent<Label>());
    // Emptying the list and destroying copy a must leave b's list and the objects it refers to
    // untouched.
    a->GetComponent<Binder>()->items.clear();
    Engine::Object::DestroyImmediate(a);
    EXPECT_EQ(binderB->items.size(), 3u);
    EXPECT_TRUE(binderB->items[0].ref != nullptr);
}

TEST_F(TemplateTest, AwakeRunsOnceTheCopyIsPlacedAndActive) {
    auto t = Template::Parse(R"({"name": "Root", "components": [{"type": "Label", "text": "a"}],
        "children": [{"name": "Kid", "components": [{"type": "Label", "text": "b"}]}]})",
                             "t");
    GameObject* root = t->Instantiate();
    ASSERT_NE(root, nullptr);
    // Both objects wake before Instantiate returns, the parent ahead of its child.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Awake Root", "Awake Kid"}));
    EXPECT_EQ(root->GetComponent<Label>()->textAtAwake, "a");
    // An inactive root stays so, and its behaviours wait.
    Calls().clear();
    auto inactive =
        Template::Parse(R"({"name": "Off", "active": false, "components": [{"type": "Label"}]})", "t");
    GameObject* off = inactive->Instantiate();
    EXPECT_FALSE(off->activeSelf());
    EXPECT_TRUE(Calls().empty());
}

TEST_F(TemplateTest, AFailedInstantiateLeavesNothingBehind) {
    // The root could wake without trouble, but its child has a limit that SetLimit rejects. One
    // failure deep in the tree must undo the whole copy.
    auto t = Template::Parse(R"({"name": "Root", "components": [{"type": "Label"}],
        "children": [{"name": "Kid", "components": [{"type": "Picky", "limit": -1}]}]})",
                             "Bad.prefab");
    GameObject* parent = GameObject::Create("Parent");
    // Parent is already included in this number, so an equal count afterwards means that no part
    // of the failed copy is left.
    const std::size_t before = Objects();
    Testing::LogCapture log;
    EXPECT_EQ(t->Instantiate(parent->transform()), nullptr);
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "Bad.prefab"));
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "limit must not be negative"));
    EXPECT_EQ(Objects(), before);
    EXPECT_EQ(parent->transform()->childCount(), 0);
    EXPECT_EQ(GameObject::Find("Root"), nullptr);
    // Nothing woke, so nothing is told of its destruction either.
    EXPECT_TRUE(Calls().empty());
}

TEST_F(TemplateTest, InstantiateWithoutARunningSceneIsRefused) {
    auto t = Template::Parse(R"({"name": "Root"})", "t");
    Testing::LogCapture log;
    // The template was parsed while the player ran and stays usable as an object afterwards. What
    // is missing is a scene to build into, and that is reported without throwing.
    player.reset();
    EXPECT_EQ(t->Instantiate(), nullptr);
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "no scene is running"));
}

struct BadCase {
    const char* json;
    std::vector<const char*> fragments;  // each must appear in the message
};

TEST_F(TemplateTest, LoadErrorsNameTheTemplateThePlaceAndWhatWasExpected) {
    // Places are written as paths into the document, with list positions counted from 0:
    // "/children/1/components/0/type" is the type of the second child's first component. The
    // numeric cases sit past a type's range: 3000000000 exceeds the 32-bit maximum 2147483647, and
    // 1e39 exceeds the largest float, about 3.4e38.
    const std::vector<BadCase> cases{
        {R"({"name": "a",)", {"malformed JSON", "line 1"}},
        {R"({"components": [{"type": "Label", "fontSize": 1e999}]})", {"malformed JSON", "number overflow"}},
        {R"([1, 2])", {"expected an object (a game object), got an array"}},
        {R"({"name": 5})", {"at /name:", "expected a string, got an integer"}},
        {R"({"colour": 1})", {"at /colour:", "unknown key \"colour\""}},
        {R"({"transform": {}, "rect": {}})", {"either \"transform\" or \"rect\""}},
        {R"({"transform": {"position": [1]}})", {"at /transform/position:", "2 or 3 numbers"}},
        {R"({"rect": {"pivot": [0, "x"]}})", {"at /rect/pivot/1:", "expected a number, got a string"}},
        {R"({"children": [{}, {"components": [{"type": "Sprite"}]}]})",
         {"at /children/1/components/0/type:", "unknown component type \"Sprite\""}},
        {R"({"components": [{"text": "x"}]})", {"at /components/0:", "needs its \"type\""}},
        {R"({"components": [{"type": "Transform"}]})", {"comes with its game object"}},
        {R"({"components": [{"type": "Label", "size": 3}]})",
         {"at /components/0/size:", "unknown field \"size\""}},
        {R"({"components": [{"type": "Label", "fontSize": "24"}]})",
         {"at /components/0/fontSize:", "expected an integer, got a string"}},
        {R"({"components": [{"type": "Label", "fontSize": 2.5}]})",
         {"expected an integer, got a number with a fraction"}},
        {R"({"components": [{"type": "Label", "fontSize": 3000000000}]})", {"does not fit 32 bits"}},
        {R"({"components": [{"type": "Binder", "weights": [1e39]}]})",
         {"at /components/0/weights/0:", "does not fit a float"}},
        {R"({"components": [{"type": "Binder", "flag": 1}]})", {"expected true or false, got an integer"}},
        {R"({"components": [{"type": "Binder", "items": [{"name": "x", "ref": "Nobody"}]}]})",
         {"at /components/0/items/0/ref:", "dangling", "no object \"Nobody\""}},
        {R"({"components": [{"type": "Binder", "label": ":Label"}]})", {"dangling", "the root has no Label"}},
        {R"({"components": [{"type": "Binder", "label": "A"}], "children": [{"name": "A"}]})",
         {"expected a reference to Label", "names a game object"}},
        {R"({"components": [{"type": "Binder", "label": ":Binder"}]})",
         {"expected a reference to Label", "names a Binder"}},
        {R"({"components": [{"type": "Binder", "label": ":Nope"}]})", {"unknown component type \"Nope\""}},
        {R"({"components": [{"type": "Binder", "area": ":RectTransform"}]})",
         {"dangling", "has no RectTransform"}},
        {R"({"components": [{"type": "Binder", "target": "A//B"}]})", {"empty object name"}},
        {R"({"components": [{"type": "Binder", "target": "A"}], "children": [{"name": "A"}, {"name": "A"}]})",
         {"ambiguous", "2 objects"}},
        {R"({"components": [{"type": "Binder", "target": 7}]})",
         {"expected a reference (a path text) or null"}},
        {R"({"components": [{"type": "Binder", "items": {}}]})", {"expected an array, got an object"}},
        {R"({"components": [{"type": "Binder", "items": [{"name": "x", "extra": 1}]}]})",
         {"at /components/0/items/0/extra:", "unknown field"}},
        {R"({"children": {"name": "x"}})", {"at /children:", "expected an array of game objects"}},
    };
    for (const BadCase& c : cases) {
        // Adds the document to any failure inside the loop, since all the cases share the same
        // source lines.
        SCOPED_TRACE(c.json);
        try {
            Template::Parse(c.json, "Case.prefab");
            ADD_FAILURE() << "parsed";
        } catch (const Engine::TemplateError& e) {
            const std::string what = e.what();
            // rfind with start 0 can match only at the beginning, so this checks a prefix: the
            // message must open with the template's name.
            EXPECT_EQ(what.rfind("Template \"Case.prefab\"", 0), 0u) << what;
            for (const char* f : c.fragments)
                EXPECT_NE(what.find(f), std::string::npos) << what;
        }
    }
}

TEST_F(TemplateTest, SizesAndDepthsAreBounded) {
    // The bounds are small enough to be crossed by short texts, and each case has to stay within
    // the others. The first nests five objects, which still fits maxObjects and so fails on depth
    // alone.
    Engine::TemplateLimits limits;
    limits.maxDepth = 3;
    limits.maxObjects = 5;
    limits.maxListSize = 2;
    limits.maxBytes = 300;
    // The second case has a root and five children, six objects against the five allowed. Nesting
    // of raw brackets has its own bound, checked apart from the depth of game objects, and must
    // skip brackets inside strings.
    const std::vector<BadCase> cases{
        {R"({"children": [{"children": [{"children": [{"children": [{}]}]}]}]})", {"nested deeper than 3"}},
        {R"({"children": [{}, {}, {}, {}, {}]})", {"more than 5 objects"}},
        {R"({"components": [{"type": "Binder", "weights": [1, 2, 3]}]})", {"longer than the 2 allowed"}},
        {R"({"name": "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["})",
         {}},  // brackets in text do not count
        {"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[",
         {"nested deeper than 22 levels"}},
        {"\"                                                                                                "
         "                                                                                                  "
         "                                                                                                  "
         "                \"",
         {"more than the 300 allowed"}},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.json);
        // An empty list of fragments marks a document that has to parse. Without this branch it
        // would run into the failure below.
        if (c.fragments.empty()) {
            EXPECT_NO_THROW(Template::Parse(c.json, "t", limits));
            continue;
        }
        try {
            Template::Parse(c.json, "t", limits);
            ADD_FAILURE() << "parsed";
        } catch (const Engine::TemplateError& e) {
            for (const char* f : c.fragments)
                EXPECT_NE(std::string(e.what()).find(f), std::string::npos) << e.what();
        }
    }
    // The default bounds hold a deep chain well inside the stack.
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += R"({"children": [)";
    // The text opens 100000 levels and closes none. What matters is that parsing ends in an
    // ordinary exception, since recursion that deep could exhaust the stack.
    EXPECT_THROW(Template::Parse(deep, "deep"), Engine::TemplateError);
}

TEST_F(TemplateTest, FieldsAreSetInTheirPublishedOrderWhateverTheDocumentsOrder) {
    // The setters append a letter each, so seen shows the order of the calls. Fields publishes b
    // before a, while the document has a first and even puts the type between the two.
    struct Ordered : Engine::Component {
        std::string seen;
        void SetB(int) { seen += "b"; }
        void SetA(int) { seen += "a"; }
        static void Fields(FieldTable<Ordered>& f) { f.Add("b", &Ordered::SetB).Add("a", &Ordered::SetA); }
    };
    Engine::RegisterComponent<Ordered>("Ordered");
    auto t = Template::Parse(R"({"components": [{"a": 1, "type": "Ordered", "b": 2}]})", "t");
    EXPECT_EQ(t->Instantiate()->GetComponent<Ordered>()->seen, "ba");
}

// Templates by name, as a bundle would give them.
Engine::TemplateSource Sources(std::map<std::string, std::string> texts) {
    // The map is moved into the function object, so the source stays valid after the argument is
    // gone. An unknown name gives null, which the parser reports as not found.
    return [texts = std::move(texts)](std::string_view name) -> std::shared_ptr<const Engine::Asset> {
        auto it = texts.find(std::string(name));
        if (it == texts.end()) return nullptr;
        return std::make_shared<Engine::TextAsset>(
            it->first, std::vector<std::uint8_t>(it->second.begin(), it->second.end()));
    };
}

// Both references are relative to the button's own root. They must still lead to the same places
// when the button is included under another name and parent.
constexpr const char* kButton = R"({"name": "Button", "rect": {"sizeDelta": [80, 30]},
    "components": [{"type": "Binder", "label": "Caption:Label", "target": ""}],
    "children": [{"name": "Caption", "components": [{"type": "Label", "text": "press"}]}]})";

TEST_F(TemplateTest, AnIncludedTemplateIsACopyOfItsTreeWithItsOwnReferences) {
    auto source = Sources({{"Button.prefab", kButton}});
    auto t =
        Template::Parse(R"({"name": "Dialog", "components": [{"type": "Binder", "label": "Ok/Caption:Label"}],
        "children": [{"template": "Button.prefab", "name": "Ok", "rect": {"anchoredPosition": [5, 0]}},
                     {"template": "Button.prefab", "name": "Cancel", "active": false}]})",
                        "Dialog.prefab", {}, source);
    // Dialog itself plus two copies of Button with its Caption: 1 + 2 * 2.
    ASSERT_EQ(t->objectCount(), 5u);
    GameObject* dialog = t->Instantiate();
    ASSERT_NE(dialog, nullptr);
    GameObject* ok = dialog->transform()->Find("Ok")->gameObject();
    GameObject* cancel = dialog->transform()->Find("Cancel")->gameObject();
    EXPECT_TRUE(ok->activeSelf());
    EXPECT_FALSE(cancel->activeSelf());
    auto* okRect = dynamic_cast<Engine::RectTransform*>(ok->transform());
    ASSERT_NE(okRect, nullptr);
    // The included root's values first, the including object's over them.
    EXPECT_EQ(okRect->sizeDelta(), Engine::Vector2(80, 30));
    EXPECT_EQ(okRect->anchoredPosition(), Engine::Vector2(5, 0));
    auto* okLabel = ok->transform()->Find("Caption")->gameObject()->GetComponent<Label>();
    auto* cancelLabel = cancel->transform()->Find("Caption")->gameObject()->GetComponent<Label>();
    EXPECT_TRUE(ok->GetComponent<Binder>()->label == okLabel);
    EXPECT_TRUE(ok->GetComponent<Binder>()->target == ok);
    EXPECT_TRUE(cancel->GetComponent<Binder>()->label == cancelLabel);
    // The outer template can refer into an included tree, and it uses the name given at the place
    // of inclusion, Ok instead of Button.
    EXPECT_TRUE(dialog->GetComponent<Binder>()->label == okLabel);
}

TEST_F(TemplateTest, IncludesThatCannotBeMadeAreLoadErrors) {
    // A and B include each other, and Self includes itself. Broken cannot be parsed, and Inner
    // refers to a Caption that it does not contain.
    auto source = Sources({
        {"A.prefab", R"({"children": [{"template": "B.prefab"}]})"},
        {"B.prefab", R"({"children": [{"template": "A.prefab"}]})"},
        {"Self.prefab", R"({"template": "Self.prefab"})"},
        {"Button.prefab", kButton},
        {"Broken.prefab", R"({"name": )"},
        {"Inner.prefab", R"({"components": [{"type": "Binder", "label": "Caption:Label"}]})"},
    });
    // An including object may change its root's name, activity or rect but may not bring
    // "children", and "transform" is refused where the included root has a "rect". In the last
    // case the outer document does have a Caption, which must not satisfy the reference inside
    // Inner.prefab.
    const std::vector<BadCase> cases{
        {R"({"template": "A.prefab"})", {"cycle through \"A.prefab\""}},
        {R"({"children": [{"template": "Self.prefab"}]})", {"cycle through \"Self.prefab\""}},
        {R"({"template": "Missing.prefab"})", {"at /template:", "\"Missing.prefab\" is not found"}},
        {R"({"template": 3})", {"expected the name of a template"}},
        {R"({"template": "Button.prefab", "children": []})", {"at /children:", "unknown key"}},
        {R"({"template": "Button.prefab", "transform": {}})",
         {"the included template's root has a \"rect\""}},
        {R"({"template": "Broken.prefab"})", {"\"Broken.prefab\": malformed JSON"}},
        // A reference inside an included template starts from its own root, and the place names it.
        {R"({"children": [{"name": "Caption"}, {"template": "Inner.prefab"}]})",
         {"at /children/1 in \"Inner.prefab\" at /components/0/label:", "dangling"}},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.json);
        try {
            Template::Parse(c.json, "Case.prefab", {}, source);
            ADD_FAILURE() << "parsed";
        } catch (const Engine::TemplateError& e) {
            for (const char* f : c.fragments)
                EXPECT_NE(std::string(e.what()).find(f), std::string::npos) << e.what();
        }
    }
    try {
        // Without the source argument there is nowhere to fetch a template from, so even a name
        // that exists elsewhere is refused.
        Template::Parse(R"({"template": "Button.prefab"})", "Case.prefab");
        ADD_FAILURE() << "parsed without a source";
    } catch (const Engine::TemplateError& e) {
        EXPECT_NE(std::string(e.what()).find("cannot be included here"), std::string::npos) << e.what();
    }
}

TEST_F(TemplateTest, IncludedCopiesCountAgainstTheBounds) {
    // Each level doubles the objects: the bound stops the growth long before memory would.
    std::map<std::string, std::string> texts;
    // Every level includes the next one twice, so the tree would have 2^31 - 1 objects over 31
    // levels. The first 15 levels alone make 32767, already above the default bound of 20000. The
    // texts themselves stay tiny, so the copies must be counted as they are included.
    for (int i = 0; i < 30; ++i) {
        const std::string next = "L" + std::to_string(i + 1) + ".prefab";
        texts["L" + std::to_string(i) + ".prefab"] =
            R"({"children": [{"template": ")" + next + R"("}, {"template": ")" + next + R"("}]})";
    }
    texts["L30.prefab"] = "{}";
    try {
        Template::Parse(R"({"template": "L0.prefab"})", "Case.prefab", {}, Sources(texts));
        ADD_FAILURE() << "parsed";
    } catch (const Engine::TemplateError& e) {
        EXPECT_NE(std::string(e.what()).find("more than 20000 objects"), std::string::npos) << e.what();
    }
}

TEST_F(TemplateTest, TemplatesLoadFromBundlesAndBuiltInResources) {
    Engine::Archive::ZipWriter w;
    w.Add("Assets/GameRes/BaseRes/Panel.prefab", kPanel);
    w.Add("Assets/GameRes/BaseRes/Broken.prefab", R"({"components": [{"type": "Nope"}]})");
    // The content is the same valid template as Panel.prefab, so the refusal below can only be due
    // to the name's ending.
    w.Add("Assets/GameRes/BaseRes/notes.txt", kPanel);
    w.Add("Assets/GameRes/BaseRes/Button.prefab", kButton);
    // The include uses a short name, which has to be found in the bundle that the dialog itself
    // comes from.
    w.Add("Assets/GameRes/BaseRes/Dialog.prefab",
          R"({"children": [{"template": "Button.prefab", "name": "Ok"}]})");
    const std::string path = (dir / "baseres.bundle").string();
    w.Save(path);
    auto bundle = Engine::AssetBundle::LoadFromFile(path);
    ASSERT_NE(bundle, nullptr);
    auto byName = Template::Load(*bundle, "Assets/GameRes/BaseRes/Panel.prefab");
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(byName->name(), "Assets/GameRes/BaseRes/Panel.prefab");
    // Short names ignore case here as they do for other assets in a bundle.
    ASSERT_NE(Template::Load(*bundle, "panel.prefab"), nullptr);
    auto dialog = Template::Load(*bundle, "Dialog.prefab");
    ASSERT_NE(dialog, nullptr);
    // The dialog's root, Ok and the Caption that Ok brings along.
    EXPECT_EQ(dialog->objectCount(), 3u);

    Testing::LogCapture log;
    // The three failures, a wrong ending, a missing asset and an invalid document, all give null
    // and differ in the logged message.
    EXPECT_EQ(Template::Load(*bundle, "Assets/GameRes/BaseRes/notes.txt"), nullptr);
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "ends in \".prefab\""));
    EXPECT_EQ(Template::Load(*bundle, "Missing.prefab"), nullptr);
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "not in the bundle"));
    EXPECT_EQ(Template::Load(*bundle, "Broken.prefab"), nullptr);
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "unknown component type \"Nope\""));

    // StartScene is the name used when BuildFirstScene is given none. Its include "ui/Hud" has no
    // extension, because built-in resources are looked up without one.
    dir.Write("package/resources/StartScene.prefab",
              R"({"name": "Start", "children": [{"name": "Camera"}, {"template": "ui/Hud"}]})");
    dir.Write("package/resources/ui/Hud.prefab", R"({"name": "Hud", "rect": {}})");
    // Both scenes have a child called Camera, so the name of the root tells which of them was
    // built.
    const std::string_view builtIn = R"({"name": "BuiltIn", "children": [{"name": "Camera"}]})";
    GameObject* start = Engine::BuildFirstScene(builtIn);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->transform()->parent(), nullptr);
    EXPECT_EQ(GameObject::Find("Start/Camera"), start->transform()->GetChild(0)->gameObject());
    EXPECT_NE(GameObject::Find("Start/Hud"), nullptr);
    // The fallback must not be built next to the scene that the package provides.
    EXPECT_EQ(GameObject::Find("BuiltIn"), nullptr);

    // A package without the scene starts with the application's own.
    GameObject* fallback = Engine::BuildFirstScene(builtIn, "Elsewhere");
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(GameObject::Find("BuiltIn/Camera"), fallback->transform()->GetChild(0)->gameObject());
    // Using the fallback is normal and is logged as a plain message, not as an error.
    EXPECT_TRUE(log.Contains(Engine::LogType::Log, "the package has no resources/Elsewhere.prefab"));

    // A broken scene of the package is an error, not a reason to start something else.
    dir.Write("package/resources/Broken.prefab", R"({"name": "Broken", "children": [{"template": "Nope"}]})");
    // Taken after two successful builds, so the comparison below shows that the failed one added
    // neither part of its own scene nor the built-in one.
    const std::size_t roots = Engine::Scene::active()->GetRootGameObjects().size();
    EXPECT_EQ(Engine::BuildFirstScene(builtIn, "Broken"), nullptr);
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "\"Nope\""));
    EXPECT_EQ(Engine::Scene::active()->GetRootGameObjects().size(), roots);
}

TEST_F(TemplateTest, RegisteringTwiceIsHarmlessButANameBelongsToOneClass) {
    const Engine::ComponentType& first = Engine::RegisterComponent<Label>("Label");
    // SetUp has already registered Label, so both calls return the existing entry. Comparing
    // addresses shows that no second one is made.
    EXPECT_EQ(&Engine::RegisterComponent<Label>("Label"), &first);
    // The pairing is strict in both directions: a name cannot move to another class, and in the
    // next line a class cannot take a second name.
    EXPECT_THROW(Engine::RegisterComponent<Binder>("Label"), std::logic_error);
    EXPECT_THROW(Engine::RegisterComponent<Label>("Text"), std::logic_error);
    EXPECT_EQ(first.fields().entries().size(), 3u);
    EXPECT_EQ(first.fields().entries()[1].typeName, "int");
    EXPECT_EQ(Engine::ComponentRegistry::instance().Find("Binder")->fields().entries()[0].typeName,
              "list of record");
    // Is also accepts base classes, which is what lets a component satisfy a reference to a more
    // general type.
    EXPECT_TRUE(first.Is<Engine::Behaviour>());
    EXPECT_FALSE(first.Is<Binder>());
}

}  // namespace
