// The hot-update panel as players see it: every state rendered at 1280x720 from the demo's own layout,
// with the update server on the loopback address doing the talking, and compared with the pictures
// under tests/fixtures/screens. HOLLIN_UPDATE_SCREENS=1 writes the pictures instead (look at each one
// before committing it).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "HotUpdateFixture.h"
#include "engine/archive/Zip.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Screen.h"
#include "engine/core/Services.h"
#include "engine/http/Http.h"
#include "engine/render/FrameRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Text.h"
#include "engine/ui/Ui.h"
#include "engine/ui/UiAssets.h"
#include "hotupdate/panel/HotUpdatePanel.h"
#include "resources/AssetBundleMgr.h"
#include "resources/registry/ResourceManager.h"
#include "support/ExpectedPicture.h"
#include "support/TempDir.h"
#include "ui/EventPermeate.h"
#include "ui/GlobalObjs.h"
#include "ui/GuideMaskBhv.h"
#include "ui/GuideMaskImage.h"
#include "ui/PanelMgr.h"
#include "ui/UiComponents.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 1280, kHeight = 720;

const fs::path kSource = fs::path(__FILE__).parent_path();
const fs::path kLayoutFile = kSource / "../../../examples/demo/bundles/baseres/BaseRes/HotUpdatePanel.prefab";
const fs::path kScreens = kSource / "../../fixtures/screens";

// Sends every request to the network, and lets the test look at the screen while the update list is
// being asked for (the panel waits for it on the main thread, so that is where this runs).
class WatchedNetwork : public Engine::HttpClient {
public:
    std::function<void()> onListRequest;
    std::unique_ptr<Engine::HttpStream> Open(const std::string& url,
                                             const Engine::HttpOptions& options) override {
        if (onListRequest && url.ends_with("update_list.json")) onListRequest();
        return Engine::NetworkHttpClient()->Open(url, options);
    }
};

// The screen compared with its picture; at most 1 pixel in 400 may differ.
void ExpectScreen(const Engine::Texture2D& got, const std::string& name) {
    const fs::path path = kScreens / (name + ".png");
    if (const char* update = std::getenv("HOLLIN_UPDATE_SCREENS"); update && std::string(update) == "1") {
        fs::create_directories(kScreens);
        const auto png = got.EncodePNG();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        std::printf("wrote %s\n", path.c_str());
        return;
    }
    Testing::ExpectLikePicture(got, path, 400, " (HOLLIN_UPDATE_SCREENS=1 writes it)");
}

class HotUpdatePanelScreens : public Testing::HotUpdateTest {
protected:
    void SetUp() override {
        HotUpdateTest::SetUp();
        Package(Testing::ReadFile(kLayoutFile));
        network = std::make_shared<WatchedNetwork>();
        HotUpdatePanel::SetHttpClient(network);
        Engine::Application::SetOpenURLHandler([](const std::string&) {});
    }
    void TearDown() override {
        Engine::Services::ResetForTests();
        Engine::Application::SetOpenURLHandler(nullptr);
        if (server) server->Resume();
        player.reset();
        Engine::Canvas::SetFrame(nullptr);
        Engine::UiAssets::Clear();
        HotUpdateTest::TearDown();
    }

    void Package(const std::string& layout) {
        Engine::Archive::ZipWriter zip;
        zip.Add("Assets/GameRes/BaseRes/HotUpdatePanel.prefab", layout);
        fs::create_directories(dir / "package/assets/res");
        zip.Save((dir / "package/assets/res/baseres.bundle").string());
    }
    // A fresh player and registry, for the next panel of a test.
    void Again() {
        Restart();
        PanelMgr::ResetForTests();
        ResourceManager::instance().ResetForTests();
        AssetBundleMgr::instance().ResetForTests();
    }

    // The first scene's canvas, scaled from 1280x720 like the demo's, with its top layer; then the
    // panel on it.
    HotUpdatePanel* Show(bool wholeLayout = true) {
        Engine::Screen::SetResolution(kWidth, kHeight);
        frame = std::make_unique<Engine::FrameRenderer>(kWidth, kHeight);
        Engine::Canvas::SetFrame(frame.get());
        player->SetRenderer([this] { frame->Render(); });
        Engine::Ui::RegisterComponents();
        UiComponents::RegisterComponents();
        canvas = Engine::GameObject::CreateWithRect("Canvas");
        canvas->AddComponent<Engine::Canvas>();
        auto* scaler = canvas->AddComponent<Engine::CanvasScaler>();
        scaler->SetUiScaleMode(Engine::ScaleMode::ScaleWithScreenSize);
        scaler->SetReferenceResolution({kWidth, kHeight});
        Engine::GameObject* top = Engine::GameObject::CreateWithRect("TopPanel");
        top->transform()->SetParent(canvas->transform(), false);
        auto* rt = static_cast<Engine::RectTransform*>(top->transform());
        rt->SetAnchorMin({0, 0});
        rt->SetAnchorMax({1, 1});
        rt->SetSizeDelta({0, 0});
        PanelMgr::instance().Init();
        HotUpdatePanel::Show([this] { ++done; });
        auto* panel = dynamic_cast<HotUpdatePanel*>(PanelMgr::instance().GetPanelById(1));
        EXPECT_NE(panel, nullptr);
        if (panel && wholeLayout) {
            EXPECT_NE(panel->m_retryBtn, nullptr) << "the layout did not load";
        }
        return panel;
    }

    // One frame, then the screen it drew.
    void ExpectFrame(const std::string& name) {
        player->Step(1.0f / 30);
        ExpectScreen(frame->screen(), name);
    }

    // Frames until `ready` holds (or 20 s pass), the download thread getting the processor between.
    bool StepUntil(const std::function<bool()>& ready) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!ready()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            player->Step(1.0f / 30);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    // A pack of `entries` files of incompressible bytes, large enough that a download is caught in
    // the middle; the same bytes every run, so the fractions shown are the same too.
    PackInfo BigPack(const std::string& name, const std::string& version, int entries) {
        std::mt19937 random(7);
        Testing::Files files;
        for (int i = 0; i < entries; ++i) {
            std::string data(48 * 1024, '\0');
            for (char& c : data)
                c = static_cast<char>(random());
            files[fmt::format("data/part{}.bin", i)] = data;
        }
        return AddPack(name, version, files);
    }

    static std::string Percent(double fraction) { return fmt::format("{:.2f}%", fraction * 100); }
    std::string ProgressText(HotUpdatePanel* panel) const {
        return panel->m_progressText ? panel->m_progressText->text() : "";
    }

    std::shared_ptr<WatchedNetwork> network;
    std::unique_ptr<Engine::FrameRenderer> frame;
    Engine::GameObject* canvas = nullptr;
    int done = 0;
};

// Request, then one pack: downloading part-way, verifying, unpacking part-way; the pack is held by
// the server at chosen bytes, so each picture has the same fraction every run.
TEST_F(HotUpdatePanelScreens, RequestDownloadVerifyUnpack) {
    const PackInfo pack = BigPack("big", "1.0.0.3", 5);
    WriteList({Entry("1.0.0.0", {pack})});
    const std::int64_t size = pack.size;
    const std::int64_t part = size * 2 / 5;
    server->PauseAt("/packs/big.zip", part);
    bool asked = false;
    network->onListRequest = [&] {
        if (asked) return;
        asked = true;
        frame->Render();
        ExpectScreen(frame->screen(), "request");
    };
    HotUpdatePanel* panel = Show();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(asked);
    EXPECT_EQ(panel->m_tipsText->text(), "正在下载更新包，请稍等...");

    const std::string partText = Percent(double(part) / double(size));
    ASSERT_TRUE(StepUntil([&] { return ProgressText(panel) == partText; })) << ProgressText(panel);
    ExpectFrame("downloading");

    // Held one byte short of the end, the last fraction reported reads as the whole.
    server->PauseAt("/packs/big.zip", size - 1);
    ASSERT_TRUE(StepUntil([&] { return ProgressText(panel) == "100.00%"; })) << ProgressText(panel);
    server->Resume();
    ASSERT_TRUE(StepUntil([&] { return panel->m_tipsText->text() == "正在校验文件，请稍等..."; }));
    ExpectScreen(frame->screen(), "verifying");

    // Each frame unpacks one of the five files.
    ASSERT_TRUE(StepUntil([&] { return ProgressText(panel) == "40.00%"; })) << ProgressText(panel);
    EXPECT_EQ(panel->m_tipsText->text(), "正在解压文件，请稍等...");
    ExpectScreen(frame->screen(), "unpacking");

    ASSERT_TRUE(StepUntil([&] { return done == 1; }));
    EXPECT_EQ(VersionMgr::instance().resVersion(), "1.0.0.3");
}

TEST_F(HotUpdatePanelScreens, TheErrorDialogOfEachKind) {
    struct Case {
        const char* name;
        std::function<void()> prepare;
        const char* text;
    } const cases[] = {
        {"error-connection",
         [&] {
             Restart({{"WebUrl", "http://127.0.0.1:1/"}});
         },
         "连接更新服务器失败，请重试！"},
        {"error-protocol", [&] { fs::remove(dir / "www/update_list.json"); }, "请求更新服务器失败，请重试！"},
        // A pack that arrives whole and matches its digest but is no archive.
        {"error-data",
         [&] {
             std::mt19937 random(11);
             std::string bytes(64 * 1024, '\0');
             for (char& c : bytes)
                 c = static_cast<char>(random());
             const PackInfo pack = AddRawPack("broken", "1.0.0.3", bytes);
             WriteList({Entry("1.0.0.0", {pack})});
             server->PauseAt("/packs/broken.zip", pack.size - 1);
         },
         "下载异常，请检查网络并重试！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Again();
        WriteList({});
        c.prepare();
        HotUpdatePanel* panel = Show();
        ASSERT_NE(panel, nullptr);
        if (std::string(c.name) == "error-data") {
            ASSERT_TRUE(StepUntil([&] { return ProgressText(panel) == "100.00%"; })) << ProgressText(panel);
            server->Resume();
            ASSERT_TRUE(StepUntil([&] { return panel->m_errorTipsDlg->activeSelf(); }));
        }
        ASSERT_TRUE(panel->m_errorTipsDlg->activeSelf());
        EXPECT_EQ(panel->m_errorText->text(), c.text);
        ExpectFrame(c.name);
        EXPECT_EQ(done, 0);
    }
}

// The two application-update dialogs, and a guide step over the update button of the optional one.
TEST_F(HotUpdatePanelScreens, TheAppUpdateDialogsAndAGuideStep) {
    WriteList({Entry("1.2.0.0", {}, "https://store.example.com/forced")});
    HotUpdatePanel* panel = Show();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->m_appUpdateDlg->activeSelf());
    ExpectFrame("forced");

    Again();
    WriteList({Entry("1.0.0.0", {}), Entry("1.1.0.0", {}, "https://store.example.com/new")});
    panel = Show();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->m_nextBtn->gameObject()->activeSelf());
    ExpectFrame("optional");

    // The mask lies last under the canvas, over the panel; the hole settles on the button.
    Engine::GameObject* mask = Engine::GameObject::CreateWithRect("GuideMask");
    mask->transform()->SetParent(canvas->transform(), false);
    auto* rt = static_cast<Engine::RectTransform*>(mask->transform());
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({1, 1});
    rt->SetSizeDelta({0, 0});
    mask->AddComponent<GuideMaskImage>()->SetColor({0, 0, 0, 0.75f});
    mask->AddComponent<EventPermeate>();
    mask->AddComponent<GuideMaskBhv>()->DoGuide(panel->m_fullAppUpdateBtn->gameObject());
    Steps(90);
    ExpectFrame("guide");
}

// A layout without one of the ten controls, or with one of the wrong kind: each is one error line
// (the binder's for a wrong kind, then the panel's), the rest of the panel works, and where the
// missing control is the one a state needs, the screen stays on the state before.
TEST_F(HotUpdatePanelScreens, ALayoutLackingAControlOrWithOneOfTheWrongKind) {
    struct Case {
        const char* name;
        const char* boundTo;  // nullptr: the entry is left out
    } const cases[] = {
        {"versionText", nullptr},         {"progressSlider", "Percent:Text"},
        {"progressText", nullptr},        {"tipsText", "AppUpdateDlg/Box/UpdateBtn:Button"},
        {"appUpdateDlg", nullptr},        {"nextBtn", "AppUpdateDlg/Box/NextBtn:Image"},
        {"updateBtn", nullptr},           {"errorTipsDlg", nullptr},
        {"errorText", "Progress:Slider"}, {"retryBtn", nullptr},
    };
    const nlohmann::json whole = nlohmann::json::parse(Testing::ReadFile(kLayoutFile));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.boundTo ? " of the wrong kind" : " missing"));
        nlohmann::json layout = whole;
        for (nlohmann::json& component : layout["components"]) {
            if (component["type"] != "PrefabBinder") continue;
            nlohmann::json items = nlohmann::json::array();
            for (nlohmann::json item : component["items"]) {
                if (item["name"] == c.name) {
                    if (!c.boundTo) continue;
                    item["obj"] = c.boundTo;
                }
                items.push_back(item);
            }
            component["items"] = items;
        }
        Again();
        Package(layout.dump());
        fs::remove(dir / "www/update_list.json");
        Testing::LogCapture log;
        HotUpdatePanel* panel = Show(false);
        ASSERT_NE(panel, nullptr);
        int lines = 0;
        for (const auto& e : log.entries()) {
            if (e.type != Engine::LogType::Error) continue;
            if (e.text == std::string("PrefabBinder GetObj name = ") + c.name) ++lines;
            if (e.text ==
                std::string("HotUpdatePanel: the layout BaseRes/HotUpdatePanel.prefab has no usable ") +
                    c.name)
                ++lines;
        }
        EXPECT_EQ(lines, c.boundTo ? 2 : 1);

        // The error came; without its dialog the player still sees the request.
        player->Step(1.0f / 30);
        if (std::string(c.name) == "errorTipsDlg") {
            ExpectScreen(frame->screen(), "request");
        } else {
            EXPECT_TRUE(panel->m_errorTipsDlg->activeSelf());
        }
        if (panel->m_errorText) {
            EXPECT_EQ(panel->m_errorText->text(), "请求更新服务器失败，请重试！");
        }

        // Retried (by hand where the button is missing), a required application update, progress,
        // and the optional dialog's "next": none of them needs every control.
        WriteList({Entry("1.2.0.0", {}, "https://store.example.com/forced")});
        panel->OnRetryBtnClick();
        if (panel->m_appUpdateDlg) {
            EXPECT_TRUE(panel->m_appUpdateDlg->activeSelf());
        }
        if (panel->m_nextBtn) {
            EXPECT_FALSE(panel->m_nextBtn->gameObject()->activeSelf());
        }
        panel->UpdateProgress(0.5f);
        if (panel->m_progressText) {
            EXPECT_EQ(panel->m_progressText->text(), "50.00%");
        }
        panel->ShowUnForceAppUpdateDlg();
        WriteList({});
        panel->OnNextBtnClick();
        Steps(3);
        EXPECT_EQ(done, 1) << "nothing left to fetch after next";
        done = 0;
    }
}

}  // namespace
