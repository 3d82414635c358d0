#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "app/settings/AppConst.h"
#include "engine/lua/LuaException.h"
#include "engine/lua/LuaState.h"
#include "engine/ui/Ui.h"
#include "hotupdate/VersionMgr.h"
#include "luahost/LuaBinder.h"
#include "luahost/LuaManager.h"
#include "luahost/lua/Register.h"
#include "resources/SpriteManager.h"
#include "resources/registry/ResourceManager.h"
#include "runtime/EventDispatcher.h"
#include "support/PlayerFixture.h"
#include "support/ScriptServices.h"
#include "ui/GlobalObjs.h"
#include "ui/PanelMgr.h"
#include "ui/ParticleManager.h"
#include "ui/UiComponents.h"

namespace Testing {

// A Lua result as text, for comparing: whole numbers without a fraction, others as %g.
inline std::string Text(const std::vector<Engine::Lua::Value>& r, std::size_t i = 0) {
    if (i >= r.size()) return "<none>";
    return std::visit(
        [](const auto& v) -> std::string {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::monostate>) {
                return "nil";
            } else if constexpr (std::is_same_v<V, bool>) {
                return v ? "true" : "false";
            } else if constexpr (std::is_same_v<V, double>) {
                if (v == static_cast<double>(static_cast<long long>(v)))
                    return std::to_string(static_cast<long long>(v));
                char buf[32];
                std::snprintf(buf, sizeof buf, "%g", v);
                return buf;
            } else if constexpr (std::is_same_v<V, std::string>) {
                return v;
            } else {
                return "<ref>";
            }
        },
        r[i]);
}

// A Lua state with everything the scripts see, on a fresh player; the services the scripts touch
// start afresh in each test.
class SurfaceTest : public PlayerTest {
protected:
    // Whether the scripts run in the Lua host's own state, as members that make tables for the host
    // need, rather than in a state of the test's own.
    virtual bool InHostState() const { return false; }

    void SetUp() override {
        PlayerTest::SetUp();
        Engine::Ui::RegisterComponents();
        UiComponents::RegisterComponents();
        if (InHostState()) {
            Hollin::LuaManager::SetBindStep(&LuaBinder::Bind);
            lua = Hollin::LuaManager::GetInstance()->GetState();
        } else {
            state = std::make_unique<Engine::Lua::LuaState>();
            LuaBinder::Bind(*state);
            lua = state.get();
        }
    }
    void TearDown() override {
        lua = nullptr;
        state.reset();
        if (InHostState()) Hollin::LuaManager::SetBindStep({});
        Testing::ResetScriptServices();
        PlayerTest::TearDown();
    }

    std::vector<Engine::Lua::Value> Run(const std::string& code) { return lua->DoString(code); }

    // The text of the Lua error the code raises ("" when it runs through).
    std::string ErrorOf(const std::string& code) {
        try {
            lua->DoString(code);
        } catch (const Engine::Lua::LuaException& e) {
            return e.what();
        }
        return "";
    }

    struct ErrorCase {
        const char* code;
        const char* message;
    };
    void ExpectErrors(std::initializer_list<ErrorCase> cases) {
        for (const ErrorCase& c : cases) {
            std::string err = ErrorOf(c.code);
            EXPECT_NE(err.find(c.message), std::string::npos) << c.code << "\n  raised: " << err;
        }
    }

    std::unique_ptr<Engine::Lua::LuaState> state;  // the test's own state, when it has one
    Engine::Lua::LuaState* lua = nullptr;          // where the scripts run
};

}  // namespace Testing
