/*
 * Checks how a rectangle's anchors, pivot, anchored position and size delta turn into its rect,
 * local position and world corners, and how setting a position or size works back to the authored
 * values. A parent of known size gets one child, and the results are read straight after each
 * setter, with no player step in between. A child's rect is measured from its own pivot, its local
 * position from the parent's pivot, and its anchored position from the anchors, which is why the
 * same placement shows up as different numbers.
 */
#include <gtest/gtest.h>

#include "engine/assets/Template.h"
#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "support/PlayerFixture.h"

namespace {

using Engine::GameObject;
using Engine::RectTransform;
using Engine::Vector2;

class UiRectLayout : public Testing::PlayerTest {
protected:
    // The parent hangs under no other rectangle, so its size delta is its size. Anchors and pivot
    // keep their defaults.
    RectTransform* MakeParent(Vector2 size) {
        GameObject* p = GameObject::CreateWithRect("Parent");
        auto* rt = static_cast<RectTransform*>(p->transform());
        rt->SetSizeDelta(size);
        return rt;
    }
    RectTransform* MakeChild(RectTransform* parent) {
        GameObject* c = GameObject::CreateWithRect("Child");
        // Passing false keeps the child's local values instead of preserving its place in the
        // world.
        c->transform()->SetParent(parent, false);
        return static_cast<RectTransform*>(c->transform());
    }
};

struct LayoutCase {
    const char* name;
    // Size is the parent's size times (anchorMax - anchorMin), plus sizeDelta. The anchored
    // position is added to the point that the pivot picks between the two anchors.
    Vector2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
    // Inside a 400x200 parent (pivot at its centre), then after it grows to 800x300.
    Engine::Rect rect;
    // Where the child's pivot lies, measured from the parent's pivot; rect above is relative to
    // the child's pivot instead.
    Vector2 local;
    Engine::Rect rectAfter;
    Vector2 localAfter;
};

TEST_F(UiRectLayout, AnchorsPivotsAndStretchFollowTheParentsSize) {
    // Traced for the last case: the width is 400 * 0.5 + 10 = 210 and the height 200 - 100 = 100.
    // The pivot (0, 0) picks anchorMin, so x is -200 + 100 + 2 = -98 and y is -100 + 0 + 3 = -97.
    // In the 800x300 parent the same sums give 410x200 at (-198, -147).
    const LayoutCase cases[] = {
        {"centred",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {10, 20},
         {100, 50},
         {-50, -25, 100, 50},
         {10, 20},
         {-50, -25, 100, 50},
         {10, 20}},
        {"top-left corner, pivot top-left",
         {0, 1},
         {0, 1},
         {0, 1},
         {5, -5},
         {40, 30},
         {0, -30, 40, 30},
         {-195, 95},
         {0, -30, 40, 30},
         {-395, 145}},
        {"bottom-right corner",
         {1, 0},
         {1, 0},
         {1, 0},
         {-10, 10},
         {60, 20},
         {-60, 0, 60, 20},
         {190, -90},
         {-60, 0, 60, 20},
         {390, -140}},
        {"full stretch with margins",
         {0, 0},
         {1, 1},
         {0.5f, 0.5f},
         {0, 0},
         {-20, -10},
         {-190, -95, 380, 190},
         {0, 0},
         {-390, -145, 780, 290},
         {0, 0}},
        {"horizontal stretch along the top",
         {0, 1},
         {1, 1},
         {0.5f, 1},
         {0, -4},
         {0, 24},
         {-200, -24, 400, 24},
         {0, 96},
         {-400, -24, 800, 24},
         {0, 146}},
        {"anchors apart, pivot off centre",
         {0.25f, 0},
         {0.75f, 1},
         {0, 0},
         {2, 3},
         {10, -100},
         {0, 0, 210, 100},
         {-98, -97},
         {0, 0, 410, 200},
         {-198, -147}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        RectTransform* parent = MakeParent({400, 200});
        RectTransform* child = MakeChild(parent);
        child->SetAnchorMin(c.anchorMin);
        child->SetAnchorMax(c.anchorMax);
        child->SetPivot(c.pivot);
        child->SetAnchoredPosition(c.anchoredPosition);
        child->SetSizeDelta(c.sizeDelta);
        EXPECT_EQ(child->rect(), c.rect);
        EXPECT_EQ(child->localPosition().xy(), c.local);
        // Nothing is set on the child here, so the new values must come from the parent's size
        // alone.
        parent->SetSizeDelta({800, 300});
        EXPECT_EQ(child->rect(), c.rectAfter);
        EXPECT_EQ(child->localPosition().xy(), c.localAfter);
        // What was authored stays as it was.
        EXPECT_EQ(child->anchoredPosition(), c.anchoredPosition);
        EXPECT_EQ(child->sizeDelta(), c.sizeDelta);
        // Removes the case's parent at once, so the next case starts with a pair of its own.
        GameObject::DestroyImmediate(parent->gameObject());
    }
}

TEST_F(UiRectLayout, WorldCornersGoThroughParentsPositionScaleAndRotation) {
    RectTransform* parent = MakeParent({400, 200});
    parent->SetAnchoredPosition({1000, 500});  // no rectangle above: the anchored position is the position
    parent->SetLocalScale({2, 2, 1});
    RectTransform* child = MakeChild(parent);
    child->SetAnchorMin({0, 0});
    child->SetAnchorMax({0, 0});
    child->SetPivot({0, 0});
    child->SetSizeDelta({10, 20});
    // The corners run from lower left to upper left, upper right and lower right. The parent's
    // scale of 2 makes the 10x20 child 20x40 in the world.
    const auto corners = child->GetWorldCorners();
    // Lower left of the parent is (-200, -100) in its space: (600, 300) in the world.
    EXPECT_EQ(corners[0], (Engine::Vector3{600, 300, 0}));
    EXPECT_EQ(corners[1], (Engine::Vector3{600, 340, 0}));
    EXPECT_EQ(corners[2], (Engine::Vector3{620, 340, 0}));
    EXPECT_EQ(corners[3], (Engine::Vector3{620, 300, 0}));

    // The pivot is the lower left corner, so that corner stays at (600, 300). The lower right one,
    // 10 units along x, turns to 10 along y and is doubled by the scale: y = 300 + 20. Rotation is
    // not exact in floating point, hence the tolerance.
    child->SetLocalRotation(90);
    const auto turned = child->GetWorldCorners();
    EXPECT_NEAR(turned[3].x, 600, 1e-3);  // the lower right swings up above the pivot
    EXPECT_NEAR(turned[3].y, 320, 1e-3);
}

TEST_F(UiRectLayout, SettingPositionsMovesTheAnchoredPosition) {
    RectTransform* parent = MakeParent({400, 200});
    RectTransform* child = MakeChild(parent);
    child->SetAnchorMin({0, 0});
    child->SetAnchorMax({0, 0});
    // The anchors are at the parent's lower left, (-200, -100), so x is -150 + 200 = 50 and y is
    // -50 + 100 = 50. The depth has no anchored counterpart and is kept as given.
    child->SetLocalPosition({-150, -50, 3});
    EXPECT_EQ(child->anchoredPosition(), (Vector2{50, 50}));
    EXPECT_EQ(child->localPosition(), (Engine::Vector3{-150, -50, 3}));
    // The parent sits unscaled at the origin, so world and local agree: 10 + 200 = 210 and 10 +
    // 100 = 110.
    child->SetPosition({10, 10, 0});
    EXPECT_EQ(child->anchoredPosition(), (Vector2{210, 110}));

    // Moving under another parent keeps the place in the world.
    RectTransform* other = MakeParent({100, 100});
    other->SetAnchoredPosition({30, 0});
    child->SetParent(other, true);
    EXPECT_EQ(child->position(), (Engine::Vector3{10, 10, 0}));
}

TEST_F(UiRectLayout, OffsetsAndSizeAlongAnchorsAgreeWithTheRectangle) {
    RectTransform* parent = MakeParent({400, 200});
    RectTransform* child = MakeChild(parent);
    child->SetAnchorMin({0, 0});
    child->SetAnchorMax({1, 1});
    // With stretched anchors the offsets are the margins: the width is 400 - 10 - 30 = 360 and the
    // height 200 - 20 - 40 = 140.
    child->SetOffsetMin({10, 20});
    child->SetOffsetMax({-30, -40});
    EXPECT_EQ(child->rect().width, 360);
    EXPECT_EQ(child->rect().height, 140);
    const auto corners = child->GetLocalCorners();
    EXPECT_EQ(corners[2].x - corners[0].x, 360);
    // Asks for a final size, which is stored as the difference from the anchored span: 100 - 400 =
    // -300 and 50 - 200 = -150.
    child->SetSizeWithCurrentAnchors({100, 50});
    EXPECT_EQ(child->rect().width, 100);
    EXPECT_EQ(child->sizeDelta(), (Vector2{-300, -150}));
}

TEST_F(UiRectLayout, TemplateRectsLayOutAgainstTheirParent) {
    auto t = Engine::Template::Parse(R"({ "name": "Root", "rect": { "sizeDelta": [300, 100] },
        "children": [ { "name": "Bar", "rect": { "anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1],
                                                  "sizeDelta": [-20, 10], "anchoredPosition": [0, -5] } },
                      { "name": "Dot", "rect": { "anchorMin": [0, 0], "anchorMax": [0, 0], "position": [-140, -40] } } ] })",
                                     "Layout.prefab");
    GameObject* root = t->Instantiate();
    auto* bar = static_cast<RectTransform*>(root->transform()->Find("Bar"));
    // Bar stretches across the 300-wide root: 300 - 20 = 280 wide, with its pivot at the top
    // centre. That pivot lies 5 below the root's top edge at 50, so at y = 45.
    EXPECT_EQ(bar->rect(), (Engine::Rect{-140, -10, 280, 10}));
    EXPECT_EQ(bar->localPosition().xy(), (Vector2{0, 45}));
    auto* dot = static_cast<RectTransform*>(root->transform()->Find("Dot"));
    // "position" is a local position, so it has to be converted against the root's size: the lower
    // left anchor is at (-150, -50), which leaves (10, 10).
    EXPECT_EQ(dot->anchoredPosition(), (Vector2{10, 10}));
}

}  // namespace
