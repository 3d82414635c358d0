#include "engine/core/Input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "support/PlayerFixture.h"

namespace {

using Engine::Input;
using Engine::KeyCode;

class InputTest : public Testing::PlayerTest {};

struct KeyProbe : Engine::Behaviour {
    void Update() override {
        downs.push_back(Input::GetKeyDown(KeyCode::Backspace));
        held.push_back(Input::GetKey(KeyCode::Backspace));
        ups.push_back(Input::GetKeyUp(KeyCode::Backspace));
        otherHeld.push_back(Input::GetKey(KeyCode::Return));
        texts.push_back(Input::inputString());
    }
    std::vector<bool> downs, held, ups, otherHeld;
    std::vector<std::string> texts;
};

TEST_F(InputTest, KeysAndTextFedBetweenFramesBelongToTheNextFrameOnly) {
    auto* probe = Engine::GameObject::Create("probe")->AddComponent<KeyProbe>();
    Input::PressKey(KeyCode::Backspace);
    Input::AddInputString("ab");
    Input::AddInputString("\b");
    Steps(1);
    Input::AddInputString("c");
    Steps(1);
    Input::ReleaseKey(KeyCode::Backspace);
    Steps(2);
    // A press and release between two frames is still seen going down, then up.
    Input::PressKey(KeyCode::Backspace);
    Input::ReleaseKey(KeyCode::Backspace);
    Steps(1);
    EXPECT_EQ(probe->downs, (std::vector<bool>{true, false, false, false, true}));
    EXPECT_EQ(probe->held, (std::vector<bool>{true, true, false, false, false}));
    EXPECT_EQ(probe->ups, (std::vector<bool>{false, false, true, false, true}));
    EXPECT_EQ(probe->otherHeld, (std::vector<bool>{false, false, false, false, false}));
    EXPECT_EQ(probe->texts, (std::vector<std::string>{"ab\b", "c", "", "", ""}));
    EXPECT_EQ(Input::inputString(), "");  // outside a frame there is no text
}

TEST_F(InputTest, TextThatIsNotUtf8IsRepairedCharacterByCharacter) {
    const std::string bad = "\xEF\xBF\xBD";
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"h\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80", "h\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80"},  // kept as is
        {"a\xFF"
         "b",
         "a" + bad + "b"},        // a byte that starts nothing
        {"\x80\x80", bad + bad},  // lone continuation bytes, one mark each
        {"\xE4\xB8"
         "x",
         bad + "x"},                                  // a cut sequence is one mark, x survives
        {"\xC0\xAF", bad + bad},                      // overlong '/'
        {"\xED\xA0\x80", bad + bad + bad},            // a surrogate
        {"\xF4\x90\x80\x80", bad + bad + bad + bad},  // beyond U+10FFFF
        {"\xE4\xB8", bad},                            // cut at the end
    };
    for (const Case& c : cases) {
        Input::AddInputString(c.in);
        Input::BeginFrame();
        EXPECT_EQ(Input::inputString(), c.out) << testing::PrintToString(c.in);
        Input::EndFrame();
    }
}

TEST_F(InputTest, AFloodOfTextIsCutOnACharacterBoundaryWithOneError) {
    Testing::LogCapture log;
    std::string chars;
    while (chars.size() < Input::kMaxInputString + 10)
        chars += "\xE4\xB8\xAD";  // three bytes each: the limit falls inside one
    Input::AddInputString(chars);
    Input::AddInputString("more");
    Input::BeginFrame();
    const std::string& got = Input::inputString();
    EXPECT_LE(got.size(), Input::kMaxInputString);
    EXPECT_GT(got.size(), Input::kMaxInputString - 3);
    EXPECT_EQ(got.size() % 3, 0u);
    EXPECT_TRUE(got == chars.substr(0, got.size()));  // "more" came after the cut: dropped too
    Input::EndFrame();
    int errors = 0;
    for (const auto& e : log.entries())
        errors += e.type == Engine::LogType::Error &&
                  e.text.find("bytes of text in one frame") != std::string::npos;
    EXPECT_EQ(errors, 1);

    Input::AddInputString("next");  // the limit is per frame
    Input::BeginFrame();
    EXPECT_EQ(Input::inputString(), "next");
    Input::EndFrame();
}

}  // namespace
