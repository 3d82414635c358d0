/*
 * Builds a canvas with three layers by hand and checks that one Find call fills the static
 * references by name, leaving the window panel, which was not made, null.
 */
#include "ui/GlobalObjs.h"

#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/Player.h"
#include "engine/core/Scene.h"

namespace {

TEST(GlobalObjs, FindsTheLayersByNameAndLeavesMissingOnesEmpty) {
    Engine::Player player;
    auto* canvas = Engine::GameObject::CreateWithRect("Canvas");
    canvas->AddComponent<Engine::Canvas>();
    for (const char* layer : {"TopPanel", "GamePanel", "BgPanel"})
        Engine::GameObject::CreateWithRect(layer)->transform()->SetParent(canvas->transform(), false);
    // Called after the layers are parented, since the checks below expect them in place.
    GlobalObjs::Find();
    EXPECT_EQ(GlobalObjs::s_canvas.get(), canvas->GetComponent<Engine::Canvas>());
    ASSERT_NE(GlobalObjs::s_topPanel, nullptr);
    EXPECT_EQ(GlobalObjs::s_topPanel->gameObject()->name(), "TopPanel");
    EXPECT_EQ(GlobalObjs::s_windowPanel, nullptr);
    EXPECT_EQ(GlobalObjs::s_bgPanel->parent(), canvas->transform());
}

}  // namespace
