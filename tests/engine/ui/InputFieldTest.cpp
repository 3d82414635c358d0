/*
 * Drives a focused input field through key and text calls and checks the outcome in the field's
 * own state, in the caret handed to its Text, and in the pixels of the drawn frame. The fixture
 * builds the field and steps once, so a test can measure layout or pixels straight away. Key and
 * text calls change the field at once, while anything drawn needs a player step before it is read.
 * The pixel counts tell glyphs, caret and highlight apart by colour, so they depend on black text
 * over a white box.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiTestSupport.h"
#include "engine/core/Time.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"

namespace {

using Key = Engine::InputField::Key;

// A 160x30 field in the middle of the 200x100 screen (pixels 20..180 x 35..65): a white box with
// black text, focused with the caret after "hello".
class UiInputField : public UiTesting::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        Engine::GameObject::Create("EventSystem")->AddComponent<Engine::EventSystem>();
        Engine::RectTransform* rt = Rect("Field", root(), {0, 0}, {160, 30});
        rt->gameObject()->AddComponent<Engine::Image>();
        field = rt->gameObject()->AddComponent<Engine::InputField>();
        shown = Rect("Text", rt, {0, 0}, {160, 30})->gameObject()->AddComponent<Engine::Text>();
        // DarkIn counts pixels with red under 80, so the glyphs must be close to black to
        // register.
        shown->SetColor({0, 0, 0, 1});
        shown->SetFontSize(20);
        shown->SetRaycastTarget(false);
        field->SetTextComponent(shown);
        field->SetTextWithoutNotify("hello");
        field->ActivateInputField();
        // Lays out and draws the first frame. Tests call CaretX and Highlighted before any step of
        // their own and need this layout and picture.
        player->Step(0.01f);
    }
    // Dark pixels in a column: where the caret or glyphs are drawn.
    int DarkIn(int x0, int x1) const {
        int n = 0;
        for (int y = 35; y < 65; ++y)
            for (int x = x0; x < x1; ++x)
                n += frame->screen().GetPixel(x, y).r < 80;
        return n;
    }
    // Highlighted pixels: the light blue of a selection over the white box.
    int Highlighted() const {
        int n = 0;
        for (int y = 35; y < 65; ++y)
            for (int x = 20; x < 180; ++x) {
                const Engine::Color32 p = frame->screen().GetPixel(x, y);
                // White fails on red (255) and black on blue (0). Grey glyph edges have equal
                // channels, so blue above 240 puts red above 240 too, and they drop out as well.
                n += p.b > 240 && p.r < 230 && p.r > 150;
            }
        return n;
    }
    // Just after the text's last glyph, where the caret stands.
    int CaretX() const {
        const auto& lines = shown->layout()->lines();
        // The line's x and width count from the text's left edge, which is pixel 20 because the
        // text is exactly as wide as the field.
        return 20 + static_cast<int>(lines.back().x + lines.back().width);
    }

    Engine::InputField* field = nullptr;
    Engine::Text* shown = nullptr;
};

TEST_F(UiInputField, TheCaretBlinksInUnscaledTimeAndShowsAgainAfterAnEdit) {
    Engine::Time::SetTimeScale(0);  // a paused game still blinks
    const int x = CaretX();
    // The states fit a half period of 0.5 s. The time after each step is 0.2, 0.4, 0.6, 0.9, 1.1,
    // 1.4 and 1.6, plus the fixture's 0.01, so the caret shows below 0.5, hides until 1.0, shows
    // until 1.5 and hides again.
    const struct {
        float step;
        bool on;
    } frames[] = {{0.2f, true}, {0.2f, true}, {0.2f, false}, {0.3f, false},
                  {0.2f, true}, {0.3f, true}, {0.2f, false}};
    for (const auto& f : frames) {
        player->Step(f.step);
        EXPECT_EQ(field->caretVisible(), f.on) << Engine::Time::unscaledTime();
        EXPECT_EQ(shown->caret(), f.on ? 5 : -1);
        EXPECT_EQ(DarkIn(x - 1, x + 3) > 10, f.on) << Engine::Time::unscaledTime();
    }
    // An edit brings the caret back at once, after the new character.
    field->ProcessText("!");
    player->Step(0.01f);
    EXPECT_TRUE(field->caretVisible());
    EXPECT_EQ(shown->caret(), 6);
    // CaretX is measured again because the added character widens the line.
    EXPECT_GT(DarkIn(CaretX() - 1, CaretX() + 3), 10);
    // Unfocused, there is none.
    field->DeactivateInputField();
    player->Step(0.01f);
    EXPECT_EQ(shown->caret(), -1);
    Engine::Time::SetTimeScale(1);
}

TEST_F(UiInputField, ShiftMovesSelectAndTypingOrErasingReplacesTheSelection) {
    struct Step {
        Key key;
        bool shift;
        const char* typed;  // typed after the key, when not null
        const char* text;
        // Expected after the key and any typing. The caret sits at start or at end, which tells in
        // which direction the selection was extended.
        int start, end, caret;
    };
    const struct {
        const char* name;
        // In the first case shift+left goes from caret 5 to selection 4..5, then to 3..5, and "p"
        // replaces "lo", giving "help" with the caret at 4.
        std::vector<Step> steps;
    } cases[] = {
        {"shift+left twice, then type",
         {{Key::Left, true, nullptr, "hello", 4, 5, 4}, {Key::Left, true, "p", "help", 4, 4, 4}}},
        {"select all, backspace",
         {{Key::SelectAll, false, nullptr, "hello", 0, 5, 5}, {Key::Backspace, false, nullptr, "", 0, 0, 0}}},
        {"left without shift collapses to the start",
         {{Key::Home, true, nullptr, "hello", 0, 5, 0},
          {Key::Right, false, nullptr, "hello", 5, 5, 5},
          {Key::Left, true, nullptr, "hello", 4, 5, 4},
          {Key::Left, false, nullptr, "hello", 4, 4, 4}}},
        {"delete takes the selection, not the next character",
         {{Key::Home, false, nullptr, "hello", 0, 0, 0},
          {Key::Right, true, nullptr, "hello", 0, 1, 1},
          {Key::End, true, nullptr, "hello", 0, 5, 5},
          {Key::Left, true, nullptr, "hello", 0, 4, 4},
          {Key::Delete, false, nullptr, "o", 0, 0, 0}}},
        {"the selection crosses the caret's start",
         {{Key::Home, false, nullptr, "hello", 0, 0, 0},
          {Key::Right, true, nullptr, "hello", 0, 1, 1},
          {Key::Left, true, nullptr, "hello", 0, 0, 0},
          {Key::Left, true, nullptr, "hello", 0, 0, 0},
          {Key::End, true, "XY", "XY", 2, 2, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        field->SetTextWithoutNotify("hello");
        // Each case starts with the caret at the end and nothing selected, or the first expected
        // selection would be off.
        field->SetCaretPosition(5);
        for (const Step& s : c.steps) {
            field->ProcessKey(s.key, s.shift);
            if (s.typed) field->ProcessText(s.typed);
            EXPECT_EQ(field->text(), s.text);
            EXPECT_EQ(field->selectionStart(), s.start);
            EXPECT_EQ(field->selectionEnd(), s.end);
            EXPECT_EQ(field->caretPosition(), s.caret);
        }
    }
}

TEST_F(UiInputField, TheSelectionIsDrawnAsAHighlightOverItsCharacters) {
    EXPECT_EQ(Highlighted(), 0);
    field->ProcessKey(Key::SelectAll);
    player->Step(0.01f);
    const int all = Highlighted();
    EXPECT_GT(all, 200);
    EXPECT_FALSE(field->caretVisible());  // the highlight shows where the caret is
    // The highlight covers the glyphs, not the empty rest of the field.
    int beyond = 0;
    // Starts two pixels past the text to leave out its last edge. White has red 255, so a
    // highlight reaching this far would be counted.
    for (int y = 35; y < 65; ++y)
        for (int x = CaretX() + 2; x < 180; ++x)
            beyond += frame->screen().GetPixel(x, y).r < 230;
    EXPECT_EQ(beyond, 0);

    // Select all left the caret at 5, so shift+left selects 0..4. Home without shift drops that
    // and goes to 0, and two shift+rights select "he".
    field->ProcessKey(Key::Left, true);
    field->ProcessKey(Key::Home, false);
    field->ProcessKey(Key::Right, true);
    field->ProcessKey(Key::Right, true);
    player->Step(0.01f);
    const int two = Highlighted();
    EXPECT_GT(two, 0);
    EXPECT_LT(two, all);

    field->ProcessText("j");
    player->Step(0.01f);
    EXPECT_EQ(field->text(), "jllo");
    EXPECT_EQ(Highlighted(), 0);
}

}  // namespace
