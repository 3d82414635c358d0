#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "engine/core/GameObject.h"
#include "engine/core/Input.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Services.h"
#include "engine/render/Camera.h"
#include "engine/render/FrameRenderer.h"
#include "engine/render/Material.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "support/PlayerFixture.h"
#include "ui/EventPermeate.h"
#include "ui/GlobalObjs.h"
#include "ui/GuideMaskBhv.h"
#include "ui/GuideMaskImage.h"

namespace {

using Engine::Vector2;

// Notes the pointer events it hears.
class PointerLog : public Engine::Behaviour,
                   public Engine::IPointerDownHandler,
                   public Engine::IPointerUpHandler,
                   public Engine::IPointerClickHandler {
public:
    void OnPointerDown(Engine::PointerEventData&) override { log += "down "; }
    void OnPointerUp(Engine::PointerEventData&) override { log += "up "; }
    void OnPointerClick(Engine::PointerEventData&) override { log += "click "; }
    std::string log;
};

// A 200 x 100 screen with a blue background camera, a canvas ("Canvas", known to GlobalObjs) and an
// event system; the mask is made last, so it lies over everything.
class GuideMask : public Testing::PlayerTest {
protected:
    static constexpr int kWidth = 200, kHeight = 100;

    void SetUp() override {
        PlayerTest::SetUp();
        frame = std::make_unique<Engine::FrameRenderer>(kWidth, kHeight);
        Engine::Canvas::SetFrame(frame.get());
        player->SetRenderer([this] { frame->Render(); });
        auto* camera = Engine::GameObject::Create("Camera")->AddComponent<Engine::Camera>();
        camera->SetBackgroundColor({0.2f, 0.6f, 1, 1});
        canvasObject = Engine::GameObject::CreateWithRect("Canvas");
        canvas = canvasObject->AddComponent<Engine::Canvas>();
        Engine::GameObject::Create("EventSystem")->AddComponent<Engine::EventSystem>();
        GlobalObjs::Find();
    }
    void TearDown() override {
        player.reset();
        Engine::Canvas::SetFrame(nullptr);
        Engine::Input::Reset();
        Engine::Services::ResetForTests();
    }

    // A rectangle centred at `at` (canvas units from the canvas's centre), with a white image when
    // `graphic`.
    Engine::GameObject* Element(const std::string& name, Vector2 at, Vector2 size, bool graphic = true,
                                Engine::Transform* parent = nullptr) {
        Engine::GameObject* go = Engine::GameObject::CreateWithRect(name);
        go->transform()->SetParent(parent ? parent : canvasObject->transform(), false);
        auto* rt = static_cast<Engine::RectTransform*>(go->transform());
        rt->SetSizeDelta(size);
        rt->SetAnchoredPosition(at);
        if (graphic) go->AddComponent<Engine::Image>();
        return go;
    }

    // A fresh world whose canvas is laid out at `scale` canvas units per screen pixel.
    void FreshScaledCanvas(float scale) {
        SetUp();
        auto* scaler = canvasObject->AddComponent<Engine::CanvasScaler>();
        scaler->SetUiScaleMode(Engine::ScaleMode::ScaleWithScreenSize);
        scaler->SetReferenceResolution({kWidth * scale, kHeight * scale});
    }

    GuideMaskBhv* MakeMask() {
        Engine::GameObject* go = Engine::GameObject::CreateWithRect("GuideMask");
        go->transform()->SetParent(canvasObject->transform(), false);
        auto* rt = static_cast<Engine::RectTransform*>(go->transform());
        rt->SetAnchorMin({0, 0});
        rt->SetAnchorMax({1, 1});
        rt->SetSizeDelta({0, 0});
        go->AddComponent<GuideMaskImage>()->SetColor({0, 0, 0, 0.8f});
        go->AddComponent<EventPermeate>();
        return go->AddComponent<GuideMaskBhv>();
    }

    void Click(Vector2 at) {
        Engine::Input::SetPointerPosition(at);
        Engine::Input::PressButton(0);
        Steps(1);
        Engine::Input::ReleaseButton(0);
        Steps(1);
    }

    static float Hypot(float x, float y) { return std::sqrt(x * x + y * y); }

    std::unique_ptr<Engine::FrameRenderer> frame;
    Engine::GameObject* canvasObject = nullptr;
    Engine::Canvas* canvas = nullptr;
};

TEST_F(GuideMask, ATargetInAScreenCornerStartsFromTheFarthestCanvasCorner) {
    struct Case {
        const char* what;
        float scale;  // canvas units per screen pixel
        bool camera;
    };
    for (const Case c :
         {Case{"overlay", 1, false}, Case{"scaled", 2, false}, Case{"with a camera", 2, true}}) {
        SCOPED_TRACE(c.what);
        SetUp();  // a fresh world for each case
        if (c.scale != 1) {
            auto* scaler = canvasObject->AddComponent<Engine::CanvasScaler>();
            scaler->SetUiScaleMode(Engine::ScaleMode::ScaleWithScreenSize);
            scaler->SetReferenceResolution({kWidth * c.scale, kHeight * c.scale});
        }
        if (c.camera)
            canvasObject->AddComponent<Engine::Camera>()->SetClearFlags(Engine::CameraClearFlags::Nothing);
        const float w = kWidth * c.scale, h = kHeight * c.scale, side = 20 * c.scale;
        // The bottom-left corner of the screen.
        Engine::GameObject* target = Element("Corner", {-w / 2 + side / 2, -h / 2 + side / 2}, {side, side});
        GuideMaskBhv* mask = MakeMask();
        Steps(1);
        mask->DoGuide(target);

        const Engine::Vector4 centre = mask->material->GetVector("_Center");
        EXPECT_NEAR(centre.x, -w / 2 + side / 2, 1e-3f);
        EXPECT_NEAR(centre.y, -h / 2 + side / 2, 1e-3f);
        EXPECT_EQ(centre.z, 0);
        EXPECT_NEAR(mask->diameter, Hypot(side, side) / 2, 1e-3f);
        // From the corner's centre to the top-right corner of the canvas.
        const float start = Hypot(w - side / 2, h - side / 2);
        EXPECT_NEAR(mask->current, start, 1e-2f);
        EXPECT_EQ(mask->material->GetFloat("_Silder"), mask->current);
        EXPECT_EQ(mask->GetComponent<EventPermeate>()->target.get(), target);
        EXPECT_EQ(mask->target.get(), target);

        // The frames close the hole smoothly down to the target, and then it stays.
        float last = mask->current;
        for (int i = 0; i < 15; ++i) {
            Steps(1);
            EXPECT_LT(mask->current, last);
            EXPECT_GT(mask->current, mask->diameter);
            last = mask->current;
        }
        Steps(90);
        EXPECT_NEAR(mask->current, mask->diameter, 1e-2f * c.scale);
        EXPECT_EQ(mask->material->GetFloat("_Silder"), mask->current);
        const float settled = mask->current;
        Steps(30);
        EXPECT_EQ(mask->current, settled);
    }
}

TEST_F(GuideMask, ACornerTargetIsFramedBeforeTheFirstFrame) {
    // As a script's Main.Start does it: the canvas, its scaler, a panel and the guide step all come in
    // one frame, before anything was drawn.
    for (const float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        FreshScaledCanvas(scale);
        const float w = kWidth * scale, h = kHeight * scale, side = 20 * scale;
        // Held in the top-right corner by its anchors, wherever the canvas's edges are.
        Engine::GameObject* target = Element("Corner", {-side / 2, -side / 2}, {side, side});
        auto* rt = static_cast<Engine::RectTransform*>(target->transform());
        rt->SetAnchorMin({1, 1});
        rt->SetAnchorMax({1, 1});
        GuideMaskBhv* mask = MakeMask();
        mask->DoGuide(target);

        const Engine::Vector4 centre = mask->material->GetVector("_Center");
        EXPECT_NEAR(centre.x, w / 2 - side / 2, 1e-3f);
        EXPECT_NEAR(centre.y, h / 2 - side / 2, 1e-3f);
        EXPECT_NEAR(mask->diameter, Hypot(side, side) / 2, 1e-3f);
        // Its world corners are the screen pixels of the top-right corner.
        const auto corners = rt->GetWorldCorners();
        EXPECT_NEAR(corners[2].x, kWidth, 1e-3f);
        EXPECT_NEAR(corners[2].y, kHeight, 1e-3f);
    }
}

TEST_F(GuideMask, AGuideStepNeverNarrowsTheHoleItFindsOpen) {
    Engine::GameObject* corner = Element("Corner", {-90, -40}, {20, 20});
    Engine::GameObject* middle = Element("Middle", {0, 0}, {40, 20});
    GuideMaskBhv* mask = MakeMask();
    Steps(1);
    mask->DoGuide(corner);
    const float wide = mask->current;
    mask->DoGuide(middle);  // the canvas from the middle needs less: the hole stays as it is
    EXPECT_EQ(mask->current, wide);
    EXPECT_NEAR(mask->diameter, Hypot(40, 20) / 2, 1e-3f);
    Steps(120);
    EXPECT_NEAR(mask->current, mask->diameter, 1e-2f);
    mask->DoGuide(corner);  // small now: opened again to the canvas seen from the corner
    EXPECT_NEAR(mask->current, wide, 1e-2f);
}

TEST_F(GuideMask, DoGuideFailsWithoutItsTargetOrItsParts) {
    Engine::GameObject* target = Element("Target", {0, 0}, {20, 20});
    GuideMaskBhv* mask = MakeMask();
    Steps(1);
    EXPECT_THROW(mask->DoGuide(nullptr), std::invalid_argument);

    auto* bare = Engine::GameObject::CreateWithRect("Bare")->AddComponent<GuideMaskBhv>();
    EXPECT_THROW(bare->DoGuide(target), std::invalid_argument);  // no EventPermeate
    bare->gameObject()->AddComponent<EventPermeate>();
    EXPECT_THROW(bare->DoGuide(target), std::invalid_argument);  // no image

    GlobalObjs::ResetForTests();
    EXPECT_THROW(mask->DoGuide(target), std::invalid_argument);  // no canvas
}

TEST_F(GuideMask, OnlyTouchesThatHitTheTargetGetThroughTheMask) {
    Engine::GameObject* target = Element("Target", {-50, 0}, {40, 20});
    auto* targetLog = target->AddComponent<PointerLog>();
    Engine::GameObject* other = Element("Other", {50, 0}, {40, 20});
    auto* otherLog = other->AddComponent<PointerLog>();
    // A target without a graphic of its own: only its child takes raycasts.
    Engine::GameObject* holder = Element("Holder", {0, 30}, {40, 20}, false);
    auto* holderLog = holder->AddComponent<PointerLog>();
    Element("Icon", {0, 0}, {40, 20}, true, holder->transform());
    GuideMaskBhv* mask = MakeMask();
    Steps(1);
    mask->DoGuide(target);
    Steps(60);

    // Screen positions are pixels, y up: the canvas's centre is (100, 50).
    Click({50, 50});
    EXPECT_EQ(targetLog->log, "down up click ");
    Click({150, 50});  // another control under the mask
    Click({71, 50});   // in the hole's circle, outside the target's rectangle
    EXPECT_EQ(targetLog->log, "down up click ");
    EXPECT_EQ(otherLog->log, "");

    mask->DoGuide(holder);
    Steps(60);
    Click({100, 80});
    EXPECT_EQ(holderLog->log, "");

    // A real control works through the mask.
    Engine::GameObject* buttonObject = Element("Ok", {50, -30}, {40, 20});
    int clicks = 0;
    buttonObject->AddComponent<Engine::Button>()->onClick().Add([&] { ++clicks; });
    mask->transform()->SetAsLastSibling();
    mask->DoGuide(buttonObject);
    Steps(1);
    Click({150, 80});  // off the button
    EXPECT_EQ(clicks, 0);
    Click({150, 20});
    EXPECT_EQ(clicks, 1);
}

TEST_F(GuideMask, TheFrameIsDarkEverywhereButTheHoleOverTheTarget) {
    // The material keeps the hole in canvas units; the drawing is the same in pixels at any scale.
    for (const float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        FreshScaledCanvas(scale);
        Engine::GameObject* button = Element("Button", {40 * scale, 10 * scale}, {40 * scale, 20 * scale});
        GuideMaskBhv* mask = MakeMask();
        Steps(1);
        mask->DoGuide(button);
        Steps(1);
        const auto pixel = [&](int x, int y) { return frame->screen().GetPixel(x, y); };
        const Engine::Color32 background{51, 153, 255, 255}, dark{10, 31, 51, 255}, white{255, 255, 255, 255};
        const auto near = [](Engine::Color32 a, Engine::Color32 b) {
            return std::abs(a.r - b.r) <= 3 && std::abs(a.g - b.g) <= 3 && std::abs(a.b - b.b) <= 3;
        };
        // Just started: the hole still shows all of the canvas.
        EXPECT_TRUE(near(pixel(20, 20), background));

        Steps(90);
        // The button's centre is pixel (140, 40), y down. The hole's radius is half the button's
        // diagonal, 22.4 pixels.
        EXPECT_TRUE(near(pixel(140, 40), white));
        EXPECT_TRUE(near(pixel(155, 40), white));
        EXPECT_TRUE(near(pixel(140, 57), background));  // in the hole, beside the button
        for (auto [x, y] : {std::pair{20, 20}, {140, 64}, {166, 40}, {190, 95}, {100, 50}})
            EXPECT_TRUE(near(pixel(x, y), dark)) << x << "," << y;

        if (const char* out = std::getenv("HOLLIN_GUIDE_SHOT")) {
            const auto png = frame->screen().EncodePNG();
            std::ofstream(out, std::ios::binary)
                .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
        }
    }
}

}  // namespace
