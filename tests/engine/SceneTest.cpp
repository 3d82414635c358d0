/*
 * Builds small object trees in a running scene and checks how the engine finds, orders, reparents
 * and destroys them. The tests create objects through Make, change their transforms, then compare
 * names, positions or pointers that can be worked out by hand. World coordinates come from the
 * parent's scale, rotation and position applied to the local ones, and activity is inherited down
 * the tree. The last test ends the player itself to watch the scene being torn down.
 */
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Transform.h"
#include "support/PlayerFixture.h"

namespace {

using Engine::GameObject;
using Engine::Transform;
using Engine::Vector2;
using Engine::Vector3;

class SceneTest : public Testing::PlayerTest {
protected:
    GameObject* Make(const char* name, GameObject* parent = nullptr) {
        GameObject* go = GameObject::Create(name);
        // With false the child keeps its local values under the new parent instead of being
        // recalculated to stay in place in the world.
        if (parent) go->transform()->SetParent(parent->transform(), false);
        return go;
    }
};

TEST_F(SceneTest, FindByNameAndPathSeesOnlyActiveObjects) {
    GameObject* canvas = Make("Canvas");
    GameObject* layer = Make("Layer", canvas);
    GameObject* button = Make("Button", layer);
    GameObject* hidden = Make("Hidden", layer);
    hidden->SetActive(false);
    GameObject* other = Make("Button");

    struct Case {
        const char* query;
        GameObject* expected;
    };
    // A query without a leading slash may match at any depth, while a leading slash pins the first
    // name to a root. "/Layer/Button" therefore finds nothing, because Layer lies under Canvas.
    // Two active objects are called Button, and the nested one is expected.
    const Case cases[] = {
        {"Canvas", canvas},        {"Button", button},         {"Layer/Button", button},
        {"/Canvas/Layer", layer},  {"/Layer/Button", nullptr}, {"Hidden", nullptr},
        {"Layer/Hidden", nullptr}, {"Missing", nullptr},       {"Canvas/Layer/Button", button},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GameObject::Find(c.query), c.expected) << c.query;
    }
    // Switching off the root hides all beneath it from GameObject::Find, so the name now resolves
    // to the second, parentless Button.
    canvas->SetActive(false);
    EXPECT_EQ(GameObject::Find("Button"), other);
    // Transform::Find walks relative paths whether objects are active or not.
    EXPECT_EQ(canvas->transform()->Find("Layer/Hidden"), hidden->transform());
    EXPECT_EQ(canvas->transform()->Find("Layer/None"), nullptr);
}

TEST_F(SceneTest, SiblingOrderCanBeRearranged) {
    GameObject* parent = Make("p");
    GameObject* a = Make("a", parent);
    GameObject* b = Make("b", parent);
    GameObject* c = Make("c", parent);
    Transform* t = parent->transform();
    auto order = [&] {
        std::string s;
        for (int i = 0; i < t->childCount(); ++i)
            s += t->GetChild(i)->name();
        return s;
    };
    EXPECT_EQ(order(), "abc");
    c->transform()->SetAsFirstSibling();
    EXPECT_EQ(order(), "cab");
    // An index past the end is clamped to the last place: 99 among three children puts c at index
    // 2.
    c->transform()->SetSiblingIndex(99);
    EXPECT_EQ(order(), "abc");
    // The index counts in the finished order: taking a out of "abc" leaves "bc", and inserting it
    // at 1 gives "bac".
    a->transform()->SetSiblingIndex(1);
    EXPECT_EQ(order(), "bac");
    b->transform()->SetAsLastSibling();
    EXPECT_EQ(order(), "acb");
    EXPECT_EQ(b->transform()->GetSiblingIndex(), 2);
    EXPECT_THROW(t->GetChild(3), std::out_of_range);
}

TEST_F(SceneTest, ReparentingKeepsTheWorldPlacementOrTheLocalOne) {
    GameObject* parent = Make("p");
    parent->transform()->SetLocalPosition({10, 0});
    parent->transform()->SetLocalScale({2, 2, 1});
    parent->transform()->SetLocalRotation(90);
    GameObject* child = Make("c");
    child->transform()->SetLocalPosition({10, 4});

    // Keeping the world place means undoing the parent's transform: (10, 4) minus (10, 0) is (0,
    // 4), turned back by 90 degrees is (4, 0), and divided by scale 2 is (2, 0).
    child->transform()->SetParent(parent->transform(), true);
    Vector3 world = child->transform()->position();
    EXPECT_NEAR(world.x, 10, 1e-4);
    EXPECT_NEAR(world.y, 4, 1e-4);
    EXPECT_NEAR(child->transform()->localPosition().x, 2, 1e-4);  // (0, 4) unrotated and halved
    EXPECT_NEAR(child->transform()->localPosition().y, 0, 1e-4);

    GameObject* other = Make("o");
    other->transform()->SetLocalPosition({1, 1});
    other->transform()->SetParent(parent->transform(), false);
    EXPECT_EQ(other->transform()->localPosition(), (Vector3{1, 1}));
    // Local (1, 1) scales to (2, 2), turns by 90 degrees to (-2, 2), and moves by (10, 0) to (8,
    // 2).
    EXPECT_NEAR(other->transform()->position().x, 8, 1e-4);
    EXPECT_NEAR(other->transform()->position().y, 2, 1e-4);
}

TEST_F(SceneTest, ACycleInTheHierarchyIsRefused) {
    Testing::LogCapture log;
    GameObject* a = Make("a");
    GameObject* b = Make("b", a);
    // b is already a child of a, so this would close a loop. The call logs an error and leaves a
    // as a root.
    a->transform()->SetParent(b->transform());
    EXPECT_EQ(a->transform()->parent(), nullptr);
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "SetParent"));
}

TEST_F(SceneTest, RectOffsetsFollowSizeAndPivot) {
    GameObject* go = GameObject::CreateWithRect("panel");
    auto* rect = dynamic_cast<Engine::RectTransform*>(go->transform());
    ASSERT_NE(rect, nullptr);
    rect->SetPivot({0, 1});
    rect->SetSizeDelta({200, 100});
    rect->SetAnchoredPosition({10, -10});
    // The minimum corner is the anchored position less pivot times size: (10 - 0 * 200, -10 - 1 *
    // 100). Adding the size gives the maximum corner (210, -10).
    EXPECT_EQ(rect->offsetMin(), (Vector2{10, -110}));
    EXPECT_EQ(rect->offsetMax(), (Vector2{210, -10}));
    // Moving the minimum corner holds the maximum one still, so the size becomes (210 - 0, -10 +
    // 200).
    rect->SetOffsetMin({0, -200});
    EXPECT_EQ(rect->sizeDelta(), (Vector2{210, 190}));
    EXPECT_EQ(rect->offsetMax(), (Vector2{210, -10}));
}

TEST_F(SceneTest, ComponentLookupsSearchChildrenDepthFirst) {
    struct Marker : Engine::Behaviour {};
    GameObject* root = Make("r");
    GameObject* a = Make("a", root);
    GameObject* b = Make("b", a);
    auto* mb = b->AddComponent<Marker>();
    GameObject* c = Make("c", root);
    auto* mc = c->AddComponent<Marker>();
    EXPECT_EQ(root->GetComponentInChildren<Marker>(), mb);
    EXPECT_EQ(root->GetComponentsInChildren<Marker>(), (std::vector<Marker*>{mb, mc}));
    // b stays active itself but now has an inactive parent, which is enough to skip its Marker
    // unless inactive objects are asked for.
    a->SetActive(false);
    EXPECT_EQ(root->GetComponentInChildren<Marker>(), mc);
    EXPECT_EQ(root->GetComponentInChildren<Marker>(true), mb);
    EXPECT_EQ(mb->GetComponent<Engine::Transform>(), b->transform());
}

// Counts for the whole process and is not reset, so the exact total below relies on no other test
// creating a Counted.
int g_destroyed = 0;
struct Counted : Engine::Behaviour {
    void OnDestroy() override { ++g_destroyed; }
};

TEST_F(SceneTest, TheSceneDestroysEverythingWhenThePlayerEnds) {
    GameObject* a = Make("a");
    a->AddComponent<Counted>();
    Make("b", a)->AddComponent<Counted>();
    Make("c")->AddComponent<Counted>();
    // Ending the player destroys the scene's objects, so a must not be used after this line.
    player.reset();
    EXPECT_EQ(g_destroyed, 3);
    EXPECT_EQ(Engine::Scene::active(), nullptr);
}

}  // namespace
