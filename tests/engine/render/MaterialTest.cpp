/*
 * Checks that built-in shaders are found by name and that a Material keeps its own values, apart
 * from those of its copies.
 */
#include <gtest/gtest.h>

#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "support/PlayerFixture.h"

using Engine::Material;
using Engine::Shader;

TEST(RenderShader, FindsTheBuiltInEffectsAndLogsUnknownNames) {
    for (const char* name : {"UI/Default", "UI/Gray", "UI/CircleCut"}) {
        const Shader* s = Shader::Find(name);
        ASSERT_NE(s, nullptr) << name;
        EXPECT_EQ(s->name(), name);
    }
    Testing::LogCapture log;
    EXPECT_EQ(Shader::Find("UI/Blur"), nullptr);
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "Shader \"UI/Blur\" not found"));
}

TEST(RenderMaterial, PropertiesAndIndependentCopies) {
    Material m(Shader::Find("UI/CircleCut"));
    // Choosing the shader does not set _Silder: an unset float reads as 0, and HasProperty stays
    // false until SetFloat.
    EXPECT_FALSE(m.HasProperty("_Silder"));
    EXPECT_EQ(m.GetFloat("_Silder"), 0);
    m.SetFloat("_Silder", 40);
    m.SetVector("_Center", {10, 20, 0, 0});
    m.SetColor("_Color", {1, 0.5f, 0, 1});
    EXPECT_TRUE(m.HasProperty("_Silder"));
    EXPECT_TRUE(m.HasProperty("_Center"));
    EXPECT_TRUE(m.HasProperty("_Color"));
    EXPECT_EQ(m.GetVector("_Center"), (Engine::Vector4{10, 20, 0, 0}));
    EXPECT_EQ(m.GetColor("_Color"), (Engine::Color{1, 0.5f, 0, 1}));

    Material copy = m;
    copy.SetFloat("_Silder", 5);
    copy.SetShader(Shader::Find("UI/Gray"));
    // Changes to the copy's float and shader must leave m as it was, while _Center, not touched
    // since the copy, still agrees.
    EXPECT_EQ(m.GetFloat("_Silder"), 40);
    EXPECT_EQ(copy.GetFloat("_Silder"), 5);
    EXPECT_EQ(m.shader()->name(), "UI/CircleCut");
    EXPECT_EQ(copy.GetVector("_Center"), m.GetVector("_Center"));
}
