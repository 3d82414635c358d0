#include "config/I18N.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/Cache.h"
#include "config/ConfigFixture.h"
#include "config/I18NText.h"
#include "config/LanguageMgr.h"
#include "engine/assets/Template.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Services.h"
#include "engine/ui/Ui.h"
#include "runtime/EventDispatcher.h"
#include "runtime/EventNameDef.h"

namespace {

// Rows of every shape the reader meets: a text in three languages, formats, a list of variants, a
// row without its traditional text, a repeated number, and an element that is not a row.
constexpr const char* kTable = R"(<root>
  <!-- the shell's texts -->
  <item key="1" value_zh="你好" value_zh_tw="妳好" english="Hello"/>
  <item key="2" value_zh="你好 {0}" english="Hello {0}"/>
  <item key="7" value_zh="七" english="seven"/>
  <item key="8" value_zh=" 1:first; 2 : second ;x:skip;3;4:a:b" english="1:first"/>
  <item key="14701" value_zh="无 {0}" english="none {0}"/>
  <item key="1" value_zh="again" english="again"/>
  <other key="9" value_zh="not a row"/>
  <group><item key="10" value_zh="nested"/></group>
</root>)";

class I18NTest : public ConfigTesting::ConfigTest {
protected:
    void SetUp() override {
        ConfigTest::SetUp();
        Engine::Services::ResetForTests();
        LanguageMgr::instance().language = 0;
        ShipTables({{"i18nAppStrings.xml", kTable}});
        I18N::instance().Reload();
        ASSERT_TRUE(I18N::instance().isInited());
    }
    void TearDown() override {
        LanguageMgr::instance().language = 0;
        ConfigTest::TearDown();
    }
    static std::string Text(int32_t key) { return I18N::GetStr(key); }
};

TEST_F(I18NTest, TheLanguageIsStoredAndAnnounced) {
    LanguageMgr& mgr = LanguageMgr::instance();
    mgr.Init();  // nothing stored yet
    EXPECT_EQ(mgr.languageIndex(), 0);
    EXPECT_EQ(Text(1), "你好");

    // What the handlers see: the number of arguments and the text in the language just chosen.
    std::vector<std::string> dispatched;
    EventDispatcher::instance().Regist(EventNameDef::LANGUAGE_TYPE_CHANGED,
                                       [&](const EventDispatcher::Args& args) {
                                           dispatched.push_back(std::to_string(args.size()) + Text(1));
                                       });
    mgr.ChangeLanguageType(2);
    EXPECT_EQ(dispatched, std::vector<std::string>{"0Hello"});
    EXPECT_EQ(Cache::Get("LANGUAGE_TYPE", ""), "2");

    mgr.language = 0;  // as after a restart
    mgr.Init();
    EXPECT_EQ(mgr.languageIndex(), 2);
    EXPECT_EQ(Text(1), "Hello");

    mgr.ChangeLanguageType(1);
    EXPECT_EQ(Text(1), "妳好");
    EXPECT_EQ(Text(7), "");     // the row has no traditional text
    mgr.ChangeLanguageType(5);  // accepted, reads the simplified texts
    EXPECT_EQ(mgr.languageIndex(), 5);
    EXPECT_EQ(Text(1), "你好");
    EXPECT_EQ(dispatched, (std::vector<std::string>{"0Hello", "0妳好", "0你好"}));
}

TEST_F(I18NTest, ADamagedStoredLanguageIsTheDefault) {
    Testing::LogCapture log;
    Cache::Set("LANGUAGE_TYPE", "two");
    LanguageMgr::instance().language = 2;
    LanguageMgr::instance().Init();
    EXPECT_EQ(LanguageMgr::instance().languageIndex(), 0);
    EXPECT_TRUE(log.Contains(Engine::LogType::Warning, "two"));
}

TEST_F(I18NTest, RowsOfTheTable) {
    const auto& items = I18N::instance().items();
    std::vector<int32_t> keys;
    for (const auto& [key, item] : items)
        keys.push_back(key);
    // Every "item" element, nested ones too; the first row of a number wins.
    EXPECT_EQ(keys, (std::vector<int32_t>{1, 2, 7, 8, 10, 14701}));
    EXPECT_EQ(items.at(1).english, "Hello");
    EXPECT_EQ(items.at(7).zhTw, "");
    EXPECT_EQ(Text(9), "");
    EXPECT_EQ(Text(-1), "");
}

TEST_F(I18NTest, FormattedAndComposedTexts) {
    EXPECT_EQ(I18N::instance().getResString(2, {"A"}), "你好 A");
    EXPECT_EQ(I18N::GetStr(2, std::vector<Composite::Arg>{std::string("A")}), "你好 A");
    EXPECT_EQ(I18N::GetStr(2, 42), "你好 42");
    EXPECT_EQ(I18N::instance().getResString(99, {"A"}), "");

    const I18N& i18n = I18N::instance();
    EXPECT_EQ(i18n.getResString(std::vector<bool>{false, true}, {"x", "7"}), "x七");
    EXPECT_EQ(i18n.getResString(std::vector<bool>{true, false, true}, {"1", "-", "99"}), "你好-");
    EXPECT_EQ(i18n.getResString(std::vector<bool>{true}, {"seven"}), "");
    EXPECT_EQ(i18n.getResString(std::vector<bool>{false, true}, {"x"}), "");
    EXPECT_EQ(i18n.getResString(std::vector<bool>{}, {}), "");
}

TEST_F(I18NTest, AFormatTheArgumentsDoNotFitComesBackAsItIs) {
    Testing::LogCapture log;
    EXPECT_EQ(I18N::instance().getResString(2, {}), "你好 {0}");
    const Composite::Arg one[] = {std::string("a")};
    EXPECT_EQ(I18N::Format("{1} and {", one), "{1} and {");
    EXPECT_EQ(Errors(log).size(), 2u);
}

TEST_F(I18NTest, VariantsOutOfAListText) {
    struct Case {
        int32_t key, key2;
        bool defaultOutput;
        std::string expected;
    };
    const std::string whole = " 1:first; 2 : second ;x:skip;3;4:a:b";
    const std::vector<Case> cases = {
        {8, 1, false, "first"}, {8, 2, false, "second"},  // pieces and parts are trimmed
        {8, 3, false, whole},                             // "3" has no second part
        {8, 4, false, whole},                             // three parts are no variant
        {8, 3, true, "无 3"},   {99, 1, true, ""},        // no such text
    };
    for (const Case& c : cases) {
        EXPECT_EQ(I18N::instance().getSeparateResString(c.key, c.key2, ';', ':', c.defaultOutput), c.expected)
            << c.key << "/" << c.key2;
    }
}

TEST_F(I18NTest, AMissingOrDamagedTableLeavesNoTextsAndIsTriedAgain) {
    Testing::LogCapture log;
    ShipTables({{"other.xml", "<root/>"}});
    I18N::instance().Reload();
    EXPECT_FALSE(I18N::instance().isInited());
    EXPECT_EQ(Text(1), "");

    ShipTables({{"i18nAppStrings.xml", R"(<root><item key="1" value_zh="a"/><item key="x"/></root>)"}});
    I18N::instance().Init();
    EXPECT_FALSE(I18N::instance().isInited());
    EXPECT_EQ(Text(1), "");
    const auto errors = Errors(log);
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find("I18N Init error"), std::string::npos) << errors.back();

    ShipTables({{"i18nAppStrings.xml", kTable}});
    I18N::instance().Init();
    EXPECT_TRUE(I18N::instance().isInited());
    EXPECT_EQ(Text(1), "你好");
}

}  // namespace

// The text control follows the language: it shows its text when enabled and again after every change,
// once per change however often it was enabled, and nothing reaches it once it is gone.
TEST_F(I18NTest, TheTextControlFollowsTheLanguage) {
    Engine::GameObject* go = Engine::GameObject::CreateWithRect("Title");
    auto* text = go->AddComponent<I18NText>();
    auto* plain = Engine::GameObject::CreateWithRect("Plain")->AddComponent<I18NText>();
    plain->SetText("kept");
    text->i18NId = 1;
    text->Refresh();
    EXPECT_EQ(text->text(), "你好");
    go->SetActive(false);
    go->SetActive(true);
    LanguageMgr::instance().ChangeLanguageType(2);
    EXPECT_EQ(text->text(), "Hello");
    EXPECT_EQ(plain->text(), "kept");  // no number: the control keeps its text
    ASSERT_EQ(EventDispatcher::instance().listeners().at(EventNameDef::LANGUAGE_TYPE_CHANGED).size(), 2u);

    Engine::Object::DestroyImmediate(go);
    Engine::Object::DestroyImmediate(plain->gameObject());
    EXPECT_FALSE(EventDispatcher::instance().listeners().contains(EventNameDef::LANGUAGE_TYPE_CHANGED));
    LanguageMgr::instance().ChangeLanguageType(1);  // no one left to hear it
}

TEST_F(I18NTest, TheTextControlInATemplate) {
    Engine::Ui::RegisterComponents();
    Engine::RegisterComponent<I18NText>("I18NText");
    auto t = Engine::Template::Parse(
        R"({"name": "Label", "rect": {}, "components": [{"type": "I18NText", "i18NId": 2, "fontSize": 20}]})",
        "Label.prefab");
    Engine::GameObject* go = t->Instantiate();
    ASSERT_NE(go, nullptr);
    auto* text = go->GetComponent<I18NText>();
    EXPECT_EQ(text->i18NId, 2);
    EXPECT_EQ(text->fontSize(), 20);
    EXPECT_EQ(text->text(), "你好 {0}");
}
