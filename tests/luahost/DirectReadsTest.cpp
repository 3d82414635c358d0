#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SurfaceFixture.h"
#include "app/settings/AppConst.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/lua/LuaApi.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

// The properties the scripts read on every frame, read through the direct route, answer what the
// ordinary bound getters answer, in every state the objects go through.

namespace {

using Testing::SurfaceTest;
using Testing::Text;

class DirectReadsSurface : public SurfaceTest {
public:
    void SetUp() override {
        SurfaceTest::SetUp();
        reference.binder().DirectReads(false);
        LuaBinder::Bind(reference);
        parent = Engine::GameObject::Create("Parent");
        child = Engine::GameObject::Create("Child");
        child->transform()->SetParent(parent->transform());
        text = child->AddComponent<Engine::Text>();
        slider = child->AddComponent<Engine::Slider>();
        for (Engine::Lua::LuaState* s : {lua, &reference}) {
            Engine::Lua::detail::Push(s->L(), child);
            lua_setglobal(s->L(), "go");
            Engine::Lua::detail::Push(s->L(), text);
            lua_setglobal(s->L(), "label");
            Engine::Lua::detail::Push(s->L(), slider);
            lua_setglobal(s->L(), "slider");
        }
    }

    // The reads in both states, as text; the direct state's after checking they are the reference's.
    std::vector<std::string> Reads() {
        const char* code = R"(
            return go.activeSelf, go.activeInHierarchy, label.text, slider.value, Hollin.AppConst.SocketPort,
                   label.activeSelf, type(label.text), type(slider.value)
        )";
        std::vector<std::string> out[2];
        Engine::Lua::LuaState* states[2] = {lua, &reference};
        for (int k = 0; k < 2; ++k) {
            auto r = states[k]->DoString(code);
            for (std::size_t i = 0; i < r.size(); ++i)
                out[k].push_back(Text(r, i));
        }
        EXPECT_EQ(out[0], out[1]);
        return out[0];
    }

    Engine::Lua::LuaState reference;
    Engine::GameObject* parent = nullptr;
    Engine::GameObject* child = nullptr;
    Engine::Text* text = nullptr;
    Engine::Slider* slider = nullptr;
};

TEST_F(DirectReadsSurface, EveryFramePropertiesReadWhatTheBoundGettersRead) {
    const std::uint64_t before = lua->DirectReadCount();
    const int port = Hollin::AppConst::SocketPort;
    struct Step {
        void (*change)(DirectReadsSurface&);
        std::vector<std::string> expected;
    };
    const Step steps[] = {
        {[](DirectReadsSurface&) {},
         {"true", "true", "", "0", std::to_string(port), "nil", "string", "number"}},
        {[](DirectReadsSurface& t) {
             t.text->SetText("金币 1000");
             t.slider->SetValue(0.75f);
             Hollin::AppConst::SocketPort = 7100;
         },
         {"true", "true", "金币 1000", "0.75", "7100", "nil", "string", "number"}},
        {[](DirectReadsSurface& t) {
             t.text->SetText("金币 1001");  // the same length
             t.parent->SetActive(false);
         },
         {"true", "false", "金币 1001", "0.75", "7100", "nil", "string", "number"}},
        {[](DirectReadsSurface& t) { t.child->SetActive(false); },
         {"false", "false", "金币 1001", "0.75", "7100", "nil", "string", "number"}},
    };
    for (const Step& s : steps) {
        s.change(*this);
        EXPECT_EQ(Reads(), s.expected);
    }
#if defined(LUAJIT_VERSION)
    EXPECT_GT(lua->DirectReadCount(), before);  // the reference interpreter has no direct route
#endif
    Hollin::AppConst::SocketPort = port;
}

TEST_F(DirectReadsSurface, ADestroyedObjectRefusesItsReadsWithTheSameText) {
    Engine::Object::DestroyImmediate(child);
    for (const char* code : {"return go.activeSelf", "return label.text", "return slider.value"}) {
        std::string a, b;
        try {
            lua->DoString(code);
        } catch (const Engine::Lua::LuaException& e) {
            a = e.what();
        }
        try {
            reference.DoString(code);
        } catch (const Engine::Lua::LuaException& e) {
            b = e.what();
        }
        EXPECT_NE(a.find("has been destroyed"), std::string::npos) << code << ": " << a;
        EXPECT_EQ(a, b) << code;
    }
}

}  // namespace

namespace {

class DirectReadsHost : public Testing::SurfaceTest {
protected:
    bool InHostState() const override { return true; }
};

// The host's state loads the ffi module for the direct reads and then takes it from the scripts:
// with nothing else referring to it, collecting and closing the state must still find the runtime's
// FFI data whole.
TEST_F(DirectReadsHost, TheStateCollectsAndClosesCleanlyOnceTheScriptsLostTheFfi) {
    Run(R"(
        local label = UnityEngine.GameObject.New("Probe"):AddComponent("Text")
        for round = 1, 20 do
            local junk = {}
            for i = 1, 2000 do junk[i] = { tostring(i), label.text } end
            collectgarbage()
        end
    )");
    Hollin::LuaManager::GetInstance()->Close();
}

}  // namespace
