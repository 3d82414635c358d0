/*
 * Builds interface controls from JSON templates and checks that fields, references between
 * objects, and faults in the data come out as intended. The fixture registers the component types
 * and an atlas named "common" first, because the templates refer to both by name. A template is
 * then parsed, instantiated and, where layout or pixels matter, stepped once. Two kinds of fault
 * are kept apart: a missing sprite or texture is logged and the control still appears, whereas a
 * bad field or reference throws a TemplateError and leaves no objects behind.
 */
#include <gtest/gtest.h>

#include <string>

#include "UiTestSupport.h"
#include "engine/assets/Template.h"
#include "engine/render/SpriteAtlas.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextMeshLabel.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/ToggleGroup.h"
#include "engine/ui/Ui.h"

namespace {

using Engine::Template;

class UiTemplates : public UiTesting::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The templates name components by type, so these have to be known before a template is
        // parsed.
        Engine::Ui::RegisterComponents();
        Engine::Texture2D page(8, 8);
        // One flat colour makes the sprite recognisable in the frame wherever a pixel is sampled.
        page.Fill({10, 200, 30, 255});
        // The page goes through PNG bytes because the atlas loads from encoded data. Its one
        // sprite, "frame", covers the whole page and has 2-pixel borders.
        Engine::UiAssets::RegisterAtlas(
            "common", Engine::SpriteAtlas::Load(
                          page.EncodePNG(),
                          R"({"sprites":[{"name":"frame","rect":[0,0,8,8],"border":[2,2,2,2]}]})", "common"));
    }
};

// A complete settings screen. References are written as a path and a component type, such as
// "Tabs/A:Image"; the path starts below the root wherever the reference stands, and it may name a
// child that comes later in the text.
constexpr const char* kSettings =
    R"({ "name": "Settings", "rect": { "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] },
  "components": [ { "type": "Canvas", "sortingOrder": 3 },
                  { "type": "CanvasScaler", "uiScaleMode": "ScaleWithScreenSize", "referenceResolution": [400, 200] } ],
  "children": [
    { "name": "Back", "rect": { "sizeDelta": [300, 160] },
      "components": [ { "type": "Image", "sprite": "common/frame", "imageType": "Sliced", "color": [1, 1, 1, 0.5] } ] },
    { "name": "Title", "rect": { "anchoredPosition": [0, 60], "sizeDelta": [200, 30] },
      "components": [ { "type": "TextMeshLabel", "text": "<size=20>Settings</size>", "alignment": "MiddleCenter" } ] },
    { "name": "Music", "rect": { "anchoredPosition": [0, 20], "sizeDelta": [200, 20] },
      "components": [ { "type": "Image" },
                      { "type": "Slider", "minValue": 0, "maxValue": 10, "wholeNumbers": true, "value": 7,
                        "fillRect": "Music/Area/Fill:RectTransform", "handleRect": "Music/Area/Handle:RectTransform", "targetGraphic": "Music:Image" } ],
      "children": [ { "name": "Area", "rect": { "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0] },
                      "children": [ { "name": "Fill", "rect": { "sizeDelta": [0, 0] }, "components": [ { "type": "Image" } ] },
                                    { "name": "Handle", "rect": { "sizeDelta": [8, 0] }, "components": [ { "type": "Image" } ] } ] } ] },
    { "name": "Mode", "rect": { "anchoredPosition": [0, -10], "sizeDelta": [120, 20] },
      "components": [ { "type": "Image" }, { "type": "Dropdown", "options": ["Easy", "Hard"], "value": 1, "captionText": "Mode/Label:Text" } ],
      "children": [ { "name": "Label", "components": [ { "type": "Text", "fontSize": 12, "raycastTarget": false } ] } ] },
    { "name": "Nick", "rect": { "anchoredPosition": [0, -40], "sizeDelta": [120, 20] },
      "components": [ { "type": "Image" }, { "type": "InputField", "characterLimit": 8, "text": "Hollin", "textComponent": "Nick/Shown:Text" } ],
      "children": [ { "name": "Shown", "components": [ { "type": "Text" } ] } ] },
    { "name": "Tabs", "components": [ { "type": "ToggleGroup" } ],
      "children": [ { "name": "A", "components": [ { "type": "Image" }, { "type": "Toggle", "group": "Tabs:ToggleGroup", "isOn": true, "graphic": "Tabs/A:Image" } ] },
                    { "name": "B", "components": [ { "type": "Image" }, { "type": "Toggle", "group": "Tabs:ToggleGroup", "isOn": false } ] } ] },
    { "name": "Close", "rect": { "anchoredPosition": [130, 60] },
      "components": [ { "type": "RawImage", "texture": "missing-texture", "uvRect": [0, 0, 0.5, 1] },
                      { "type": "Button", "targetGraphic": "Close:RawImage", "pressedColor": [0.5, 0.5, 0.5] } ] } ] })";

TEST_F(UiTemplates, ControlsComeOutOfATemplateWithTheirReferences) {
    // Capturing starts before parsing, so an error logged at any stage of the loading is caught.
    Testing::LogCapture log;
    auto t = Template::Parse(kSettings, "Settings.prefab");
    // Needs no parent, since the template's root carries a Canvas of its own.
    Engine::GameObject* root = t->Instantiate();
    // The scale factor and the frame read below are the result of this step.
    player->Step(0.1f);

    auto* canvas = root->GetComponent<Engine::Canvas>();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->sortingOrder(), 3);
    // The 400x200 reference on the 200x100 screen.
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 0.5f);
    auto* back = root->transform()->Find("Back")->gameObject()->GetComponent<Engine::Image>();
    EXPECT_EQ(back->type(), Engine::Image::Type::Sliced);
    ASSERT_NE(back->sprite(), nullptr);
    EXPECT_EQ(back->sprite()->border().left, 2);
    // Back is 300x160 units, so it covers pixels 25..175 x 10..90 and this one is well inside.
    const Engine::Color32 half = frame->screen().GetPixel(30, 50);  // half the sprite's colour over nothing
    // The alpha of 0.5 lands in the alpha channel alone: green stays near 200 rather than dropping
    // to 100. The tolerances leave room for rounding.
    EXPECT_NEAR(half.g, 200, 2);
    EXPECT_NEAR(half.a, 128, 1);

    auto* title = root->transform()->Find("Title")->gameObject()->GetComponent<Engine::TextMeshLabel>();
    // The template does not mention rich text, so this is the label's default.
    EXPECT_TRUE(title->supportRichText());
    EXPECT_EQ(title->alignment(), Engine::TextAnchor::MiddleCenter);

    auto* slider = root->transform()->Find("Music")->gameObject()->GetComponent<Engine::Slider>();
    EXPECT_EQ(slider->value(), 7);
    // Compares pointers: the path must have led to this very instance's child.
    EXPECT_EQ(slider->fillRect().get(), root->transform()->Find("Music/Area/Fill"));
    // The slider drives the fill through its anchors: 7 in the range 0 to 10 is 0.7 of the width.
    EXPECT_NEAR(slider->fillRect()->anchorMax().x, 0.7f, 1e-6);
    EXPECT_EQ(slider->targetGraphic().get(),
              root->transform()->Find("Music")->gameObject()->GetComponent<Engine::Image>());

    auto* dropdown = root->transform()->Find("Mode")->gameObject()->GetComponent<Engine::Dropdown>();
    EXPECT_EQ(dropdown->value(), 1);
    // The caption has no text in the template; it gets option 1 from the dropdown, counting from
    // zero.
    EXPECT_EQ(dropdown->captionText()->text(), "Hard");
    auto* field = root->transform()->Find("Nick")->gameObject()->GetComponent<Engine::InputField>();
    // The field likewise passes its text on to the Text that it refers to. Six characters are
    // within the limit of 8, so nothing is cut.
    EXPECT_EQ(field->textComponent()->text(), "Hollin");
    EXPECT_EQ(field->characterLimit(), 8);

    auto* a = root->transform()->Find("Tabs/A")->gameObject()->GetComponent<Engine::Toggle>();
    auto* b = root->transform()->Find("Tabs/B")->gameObject()->GetComponent<Engine::Toggle>();
    // A starts on and shares a group with B, so switching B on has to switch A off. A's graphic is
    // its own image, which is disabled along with it.
    b->SetIsOn(true);
    EXPECT_FALSE(a->isOn());
    EXPECT_FALSE(a->graphic()->enabled());

    // The texture nobody registered is the magenta stand-in, named once in the log.
    auto* close = root->transform()->Find("Close")->gameObject()->GetComponent<Engine::RawImage>();
    ASSERT_NE(close->texture(), nullptr);
    EXPECT_TRUE(close->texture()->isFallback());
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "missing-texture"));
}

// An unknown sprite must not stop the loading: the image keeps a null sprite and fills its
// rectangle with its colour.
TEST_F(UiTemplates, AMissingSpriteDrawsAPlainBox) {
    Testing::LogCapture log;
    auto t = Template::Parse(R"({ "name": "Box", "rect": { "sizeDelta": [20, 10] },
        "components": [ { "type": "Image", "sprite": "common/nothing", "color": [1, 0, 0] } ] })",
                             "Box.prefab");
    // This template has no canvas, so it goes under the fixture's canvas in order to be drawn.
    Engine::GameObject* box = t->Instantiate(root());
    player->Step(0.1f);
    EXPECT_EQ(box->GetComponent<Engine::Image>()->sprite(), nullptr);
    // The 20x10 box is centred and covers pixels 90..110 x 45..55. The colour was given without an
    // alpha and comes out opaque.
    EXPECT_EQ(frame->screen().GetPixel(100, 50), (Engine::Color32{255, 0, 0, 255}));
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "common/nothing"));
}

TEST_F(UiTemplates, BadFieldsAndReferencesAreTheTemplatesErrors) {
    const struct {
        const char* json;
        // Searched for inside the error's text, so a case may give just the JSON path of the fault
        // or the full wording. In the targetGraphic case the object "Label" does exist, but it
        // carries a Toggle and no graphic, so the reference still fails.
        const char* message;
    } cases[] = {
        {R"({ "components": [ { "type": "Image", "imageType": "Tiled" } ] })",
         "at /components/0/imageType: unknown image type \"Tiled\" (known: Simple, Sliced, Filled)"},
        {R"({ "components": [ { "type": "Text", "alignment": 4 } ] })",
         "at /components/0/alignment: expected the name of a text anchor, got an integer"},
        {R"({ "components": [ { "type": "Slider", "fillRect": "Nowhere" } ] })", "at /components/0/fillRect"},
        {R"({ "components": [ { "type": "Button", "targetGraphic": "Label" } ] ,
              "children": [ { "name": "Label", "components": [ { "type": "Toggle" } ] } ] })",
         "at /components/0/targetGraphic"},
        {R"({ "components": [ { "type": "Dropdown", "options": "Easy" } ] })",
         "at /components/0/options: expected an array, got a string"},
        {R"({ "components": [ { "type": "Canvas", "renderMode": "WorldSpace" } ] })",
         "unknown render mode \"WorldSpace\" (known: ScreenSpaceOverlay, ScreenSpaceCamera)"},
        {R"({ "components": [ { "type": "InputField", "characterLimit": "eight" } ] })",
         "at /components/0/characterLimit: expected an integer, got a string"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        // Taken before loading, to compare with the count after the failure.
        const std::size_t before = player->scene().objectCount();
        try {
            // Parsing and instantiating share the try block, so a case passes whichever of the two
            // reports the fault.
            Template::Parse(c.json, "Case.prefab")->Instantiate();
            // Reached only if nothing was thrown. It records the failure without leaving the loop,
            // so the remaining cases still run.
            ADD_FAILURE() << "no error";
        } catch (const Engine::TemplateError& e) {
            // The message has to name the template as well as the place in it, so that its author
            // can find the fault.
            EXPECT_NE(std::string(e.what()).find("Case.prefab"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        // A failed load must not leave a half-built object in the scene.
        EXPECT_EQ(player->scene().objectCount(), before);
    }
}

}  // namespace
