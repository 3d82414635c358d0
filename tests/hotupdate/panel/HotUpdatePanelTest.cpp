#include "hotupdate/panel/HotUpdatePanel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "HotUpdateFixture.h"
#include "engine/archive/Zip.h"
#include "engine/core/Application.h"
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Services.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Ui.h"
#include "resources/AssetBundleMgr.h"
#include "resources/registry/ResourceManager.h"
#include "support/TempDir.h"
#include "ui/GlobalObjs.h"
#include "ui/PanelMgr.h"
#include "ui/UiComponents.h"

namespace fs = std::filesystem;
using ::testing::ElementsAre;

namespace {

// The demo's own layout: the panel is tested with the screen players see.
const fs::path kLayoutFile =
    fs::path(__FILE__).parent_path() / "../../../examples/demo/bundles/baseres/BaseRes/HotUpdatePanel.prefab";

// Notes when its object is shown and hidden.
class Visibility : public Engine::Behaviour {
public:
    std::vector<std::string>* notes = nullptr;
    void OnEnable() override {
        if (notes) notes->push_back("shown");
    }
    void OnDisable() override {
        if (notes) notes->push_back("hidden");
    }
};

class HotUpdatePanelTest : public Testing::HotUpdateTest {
protected:
    void SetUp() override {
        HotUpdateTest::SetUp();
        Package(Testing::ReadFile(kLayoutFile));
        Engine::Application::SetOpenURLHandler([this](const std::string& url) { opened.push_back(url); });
    }
    void Package(const std::string& layout) {
        Engine::Archive::ZipWriter zip;
        zip.Add("Assets/GameRes/BaseRes/HotUpdatePanel.prefab", layout);
        fs::create_directories(dir / "package/assets/res");
        zip.Save((dir / "package/assets/res/baseres.bundle").string());
    }
    void TearDown() override {
        Engine::Application::SetOpenURLHandler(nullptr);
        Engine::Services::ResetForTests();
        HotUpdateTest::TearDown();
    }

    // The first scene's canvas with its top layer, and the panel shown on it.
    HotUpdatePanel* Show() {
        Engine::Ui::RegisterComponents();
        UiComponents::RegisterComponents();
        Engine::GameObject* canvas = Engine::GameObject::CreateWithRect("Canvas");
        canvas->AddComponent<Engine::Canvas>();
        Engine::GameObject* top = Engine::GameObject::CreateWithRect("TopPanel");
        top->transform()->SetParent(canvas->transform(), false);
        PanelMgr::instance().Init();
        HotUpdatePanel::Show([this] { ++done; });
        auto* panel = dynamic_cast<HotUpdatePanel*>(PanelMgr::instance().GetPanelById(1));
        EXPECT_NE(panel, nullptr);
        return panel;
    }
    // Frames until the callback ran (or 20 s passed).
    bool RunUntilDone(HotUpdatePanel* panel) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (done == 0) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            player->Step(1.0f / 30);
            if (panel->m_hotUpdater && panel->m_hotUpdater->downloading()) std::this_thread::yield();
        }
        return true;
    }
    void Note(HotUpdatePanel* panel) {
        for (Engine::GameObject* dlg : {panel->m_appUpdateDlg.get(), panel->m_errorTipsDlg.get()}) {
            auto* v = dlg->AddComponent<Visibility>();
            v->notes = &notes;
        }
    }

    int done = 0;
    std::vector<std::string> opened;
    std::vector<std::string> notes;
};

TEST_F(HotUpdatePanelTest, NothingToUpdateShowsTheStartAndHandsOverAtOnce) {
    HotUpdatePanel* panel = Show();
    EXPECT_EQ(done, 1) << "the list said nothing inside Show";
    EXPECT_EQ(panel->gameObject()->name(), "HotUpdatePanel");
    EXPECT_EQ(panel->transform()->parent(), GlobalObjs::s_topPanel.get());
    EXPECT_FALSE(panel->gameObject()->activeSelf()) << "hidden by Finish";
    EXPECT_EQ(panel->m_state, 0);
    ASSERT_NE(panel->m_versionText, nullptr);
    EXPECT_EQ(panel->m_versionText->text(), "app: 1.0.0.0 res: 1.0.0.2");
    EXPECT_EQ(panel->m_progressSlider->value(), 0.0f);
    EXPECT_EQ(panel->m_progressText->text(), "0%");
    EXPECT_EQ(panel->m_tipsText->text(), "正在请求更新，请稍等...");
    EXPECT_FALSE(panel->m_appUpdateDlg->activeSelf());
    EXPECT_FALSE(panel->m_errorTipsDlg->activeSelf());
    EXPECT_EQ(PanelMgr::instance().m_cb, nullptr);
    Steps(3);
    EXPECT_EQ(done, 1);
}

TEST_F(HotUpdatePanelTest, ABrokenLayoutIsLoggedAndTheUpdateStillRuns) {
    struct Case {
        const char* name;
        std::string layout;
        const char* error;
    } const cases[] = {
        {"no binder", R"({ "name": "Bare" })", "has no PrefabBinder"},
        {"not a template", "{ oops", "cannot be made"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Restart();
        PanelMgr::ResetForTests();
        ResourceManager::instance().ResetForTests();
        AssetBundleMgr::instance().ResetForTests();
        Package(c.layout);
        HotUpdatePanel::SetAutoAnswer(true);
        done = 0;
        fs::remove(dir / "www/update_list.json");
        Testing::LogCapture log;
        HotUpdatePanel* panel = Show();
        EXPECT_TRUE(log.Contains(Engine::LogType::Error, c.error));
        EXPECT_EQ(panel->m_retryBtn, nullptr);
        WriteList({});
        Steps(61);  // the retry is made without its button
        EXPECT_EQ(done, 1);
    }
}

TEST_F(HotUpdatePanelTest, PacksAreFetchedWithTheirProgressAndTheGameStartsOnce) {
    WriteList({Entry("1.0.0.0", {AddPack("p3", "1.0.0.3", {{"a.txt", "three"}}),
                                 AddPack("p4", "1.0.0.4", {{"b.txt", "four"}})})});
    HotUpdatePanel* panel = Show();
    std::vector<std::string> tips;
    panel->m_hotUpdater->actionUpdateTipsText = [&](const std::string& t) {
        tips.push_back(t);
        panel->UpdateTipsText(t);
    };
    ASSERT_TRUE(RunUntilDone(panel));
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(panel->gameObject()->activeSelf());
    EXPECT_EQ(VersionMgr::instance().resVersion(), "1.0.0.4");
    EXPECT_EQ(panel->m_versionText->text(), "app: 1.0.0.0 res: 1.0.0.2") << "the versions of the start";
    EXPECT_EQ(panel->m_progressText->text(), "100.00%");
    EXPECT_EQ(panel->m_progressSlider->value(), 1.0f);
    EXPECT_EQ(std::count(tips.begin(), tips.end(), "正在校验文件，请稍等..."), 2);
    EXPECT_EQ(std::count(tips.begin(), tips.end(), "正在解压文件，请稍等..."), 2);
    EXPECT_EQ(UpdateFiles().count("a.txt"), 1u);
    EXPECT_FALSE(panel->m_errorTipsDlg->activeSelf());
}

TEST_F(HotUpdatePanelTest, ProgressNeverLooksEmptyAndReadsInHundredthsOfAPercent) {
    HotUpdatePanel* panel = Show();
    struct Case {
        float value, bar;
        const char* text;
    } const cases[] = {
        {0, 0.05f, "0.00%"}, {0.01f, 0.05f, "1.00%"}, {0.375f, 0.375f, "37.50%"}, {1, 1, "100.00%"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        panel->UpdateProgress(c.value);
        EXPECT_FLOAT_EQ(panel->m_progressSlider->value(), c.bar);
        EXPECT_EQ(panel->m_progressText->text(), c.text);
    }
}

TEST_F(HotUpdatePanelTest, AnErrorShowsItsKindsTextAndRetryHidesItBeforeAskingAgain) {
    fs::remove(dir / "www/update_list.json");  // the server answers 404
    HotUpdatePanel* panel = Show();
    Note(panel);
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(panel->m_errorTipsDlg->activeSelf());
    EXPECT_EQ(panel->m_errorText->text(), "请求更新服务器失败，请重试！");

    // The second failure is another kind: the dialog comes back with its text.
    const std::string live = panel->m_hotUpdater->baseUrl();
    panel->m_hotUpdater->SetBaseUrl("http://127.0.0.1:1/");
    panel->m_retryBtn->Press();
    EXPECT_THAT(notes, ElementsAre("hidden", "shown"));
    EXPECT_TRUE(panel->m_errorTipsDlg->activeSelf());
    EXPECT_EQ(panel->m_errorText->text(), "连接更新服务器失败，请重试！");
    EXPECT_EQ(panel->m_tipsText->text(), "正在请求更新，请稍等...");

    panel->ShowErrorTips(UpdateErrorKind::DataProcessingError);
    EXPECT_EQ(panel->m_errorText->text(), "下载异常，请检查网络并重试！");

    notes.clear();
    panel->m_hotUpdater->SetBaseUrl(live);
    WriteList({});
    panel->m_retryBtn->Press();
    EXPECT_THAT(notes, ElementsAre("hidden"));
    EXPECT_EQ(done, 1);
    EXPECT_FALSE(panel->gameObject()->activeSelf());
    Steps(150);  // nobody presses anything by himself unless asked to
    EXPECT_EQ(done, 1);
}

TEST_F(HotUpdatePanelTest, AnOptionalAppUpdateOffersNextWhichGoesOnWithThisApplication) {
    WriteList({Entry("1.0.0.0", {}), Entry("1.1.0.0", {}, "https://store.example.com/new")});
    HotUpdatePanel* panel = Show();
    EXPECT_TRUE(panel->m_appUpdateDlg->activeSelf());
    EXPECT_TRUE(panel->m_nextBtn->gameObject()->activeSelf());
    panel->m_fullAppUpdateBtn->Press();
    panel->m_fullAppUpdateBtn->Press();
    EXPECT_THAT(opened, ElementsAre("https://store.example.com/new", "https://store.example.com/new"));
    EXPECT_TRUE(panel->m_appUpdateDlg->activeSelf()) << "the update button leaves the dialog open";
    EXPECT_EQ(done, 0);

    panel->m_nextBtn->Press();
    EXPECT_FALSE(panel->m_appUpdateDlg->activeSelf());
    EXPECT_EQ(done, 1) << "nothing to fetch: finished at once";
}

TEST_F(HotUpdatePanelTest, NextWithPacksClosesTheDialogAndStartsTheFirstDownload) {
    WriteList({Entry("1.0.0.0", {AddPack("p3", "1.0.0.3", {{"a.txt", "three"}})}),
               Entry("1.1.0.0", {}, "https://store.example.com/new")});
    HotUpdatePanel* panel = Show();
    ASSERT_TRUE(panel->m_appUpdateDlg->activeSelf());
    panel->m_nextBtn->Press();
    EXPECT_FALSE(panel->m_appUpdateDlg->activeSelf());
    EXPECT_EQ(panel->m_tipsText->text(), "正在下载更新包，请稍等...");
    ASSERT_TRUE(RunUntilDone(panel));
    EXPECT_EQ(VersionMgr::instance().resVersion(), "1.0.0.3");
}

TEST_F(HotUpdatePanelTest, AForcedAppUpdateLeavesOnlyTheUpdateButton) {
    WriteList({Entry("1.2.0.0", {}, "https://store.example.com/forced")});
    HotUpdatePanel* panel = Show();
    EXPECT_TRUE(panel->m_appUpdateDlg->activeSelf());
    EXPECT_FALSE(panel->m_nextBtn->gameObject()->activeSelf());
    EXPECT_TRUE(panel->m_fullAppUpdateBtn->gameObject()->activeSelf());
    panel->m_fullAppUpdateBtn->Press();
    EXPECT_THAT(opened, ElementsAre("https://store.example.com/forced"));
    Steps(100);
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(panel->gameObject()->activeSelf());
    EXPECT_FALSE(HotUpdatePanel::gaveUp()) << "a player at the screen decides";
}

// Headless runs: the panel presses "retry" itself after a pause, and stops after the last attempt.
TEST_F(HotUpdatePanelTest, AutoAnswerRetriesAfterAPauseAndGivesUpAfterTheLastAttempt) {
    Restart({{"WebUrl", "http://127.0.0.1:1/"}});
    HotUpdatePanel::SetAutoAnswer(true);
    Testing::LogCapture log;
    HotUpdatePanel* panel = Show();
    Note(panel);
    EXPECT_TRUE(panel->m_errorTipsDlg->activeSelf());
    Steps(59);
    EXPECT_TRUE(notes.empty()) << "not before the pause is over";
    Steps(2);
    EXPECT_THAT(notes, ElementsAre("hidden", "shown"));
    Steps(70);
    EXPECT_THAT(notes, ElementsAre("hidden", "shown", "hidden", "shown"));
    EXPECT_TRUE(HotUpdatePanel::gaveUp());
    Steps(90);
    EXPECT_EQ(notes.size(), 4u) << "no more attempts";
    EXPECT_TRUE(
        log.Contains(Engine::LogType::Warning, "hot update failed: ConnectionError; retrying in 2 s"));
    EXPECT_TRUE(log.Contains(
        Engine::LogType::Error,
        "hot update failed: ConnectionError; giving up after 3 attempts, the game does not start"));
    EXPECT_EQ(done, 0);

    // A player who is there after all may still press it.
    panel->m_hotUpdater->SetBaseUrl(server->baseUrl());
    panel->m_retryBtn->Press();
    EXPECT_FALSE(HotUpdatePanel::gaveUp());
    EXPECT_EQ(done, 1);
}

TEST_F(HotUpdatePanelTest, AutoAnswerTakesNextOnAnOptionalUpdate) {
    WriteList({Entry("1.0.0.0", {}), Entry("1.1.0.0", {}, "https://store.example.com/new")});
    HotUpdatePanel::SetAutoAnswer(true);
    HotUpdatePanel* panel = Show();
    EXPECT_TRUE(panel->m_appUpdateDlg->activeSelf());
    Steps(61);
    EXPECT_FALSE(panel->m_appUpdateDlg->activeSelf());
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(opened.empty());
}

}  // namespace
