// Every engine class name a script may use exists, with what the engine has behind it: enumerations,
// second names, shaders and materials; what the engine lacks raises when touched.
#include <gtest/gtest.h>

#include <string>

#include "SurfaceFixture.h"

namespace {

using Testing::SurfaceTest;
using Testing::Text;

// Existence is all that is checked here: a name passes if each of its segments leads to something
// other than nil. Names such as UnityEngine.WWW and UnityEngine.Coroutine therefore belong in the
// list although using them raises, as the next test shows. A script can mention them and fails
// only once it touches them.
TEST_F(SurfaceTest, EveryEngineClassNameExists) {
    const char* names[] = {"UnityEngine.Object",
                           "UnityEngine.Component",
                           "UnityEngine.Transform",
                           "UnityEngine.RectTransform",
                           "UnityEngine.Behaviour",
                           "UnityEngine.MonoBehaviour",
                           "UnityEngine.GameObject",
                           "UnityEngine.TrackedReference",
                           "UnityEngine.Camera",
                           "UnityEngine.CameraClearFlags",
                           "UnityEngine.Material",
                           "UnityEngine.Shader",
                           "UnityEngine.Renderer",
                           "UnityEngine.SkinnedMeshRenderer",
                           "UnityEngine.Texture",
                           "UnityEngine.Texture2D",
                           "UnityEngine.RenderSettings",
                           "UnityEngine.QualitySettings",
                           "UnityEngine.LightType",
                           "UnityEngine.AudioSource",
                           "UnityEngine.AudioClip",
                           "UnityEngine.AudioBehaviour",
                           "UnityEngine.Application",
                           "UnityEngine.Screen",
                           "UnityEngine.SleepTimeout",
                           "UnityEngine.RuntimePlatform",
                           "UnityEngine.Time",
                           "UnityEngine.Input",
                           "UnityEngine.KeyCode",
                           "UnityEngine.PlayerPrefs",
                           "UnityEngine.WWW",
                           "UnityEngine.AsyncOperation",
                           "UnityEngine.CustomYieldInstruction",
                           "UnityEngine.Physics",
                           "UnityEngine.Collider",
                           "UnityEngine.Animator",
                           "UnityEngine.Space",
                           "UnityEngine.Light",
                           "UnityEngine.MeshRenderer",
                           "UnityEngine.ParticleSystem",
                           "UnityEngine.Coroutine",
                           "UnityEngine.UI.Button",
                           "UnityEngine.UI.Text",
                           "UnityEngine.UI.Image",
                           "UnityEngine.UI.RawImage",
                           "UnityEngine.UI.Toggle",
                           "UnityEngine.UI.Slider",
                           "UnityEngine.UI.InputField",
                           "UnityEngine.UI.Dropdown",
                           "UnityEngine.UI.Selectable",
                           "UnityEngine.UI.MaskableGraphic",
                           "UnityEngine.UI.Graphic",
                           "UnityEngine.EventSystems.UIBehaviour",
                           "UnityEngine.Events.UnityEvent",
                           "UnityEngine.Events.UnityEventBase",
                           "UnityEngine.Events.UnityEvent_string",
                           "UnityEngine.Events.UnityAction",
                           "UnityEngine.Events.UnityAction_string",
                           "UnityEngine.Events.UnityAction_float",
                           "DG.Tweening.DOTween",
                           "DG.Tweening.Sequence",
                           "DG.Tweening.Tweener",
                           "DG.Tweening.TweenCallback",
                           "TMPro.TextMeshProUGUI",
                           "TMPro.TMP_Text"};
    for (const char* name : names) {
        // The walk starts at the global table and takes one segment at a time.
        // "UnityEngine.UI.Button" goes from _G to UnityEngine, then UI, then Button. The nil check
        // comes straight after each step, so a gap ends as 'missing' instead of a Lua error about
        // indexing nil. The name is pasted between single quotes, so an entry must hold no quote
        // or backslash.
        const std::string code =
            "local t = _G for part in string.gmatch('" + std::string(name) +
            "', '[^.]+') do t = t[part] if t == nil then return 'missing' end end return 'ok'";
        // EXPECT lets the loop go on after a failure, so one run reports each absent name, and the
        // streamed name tells which one it was.
        EXPECT_EQ(Text(Run(code)), "ok") << name;
    }
}

// One script returns twelve values that are compared as text by position. After it, separate short
// scripts must each fail with a given message.
TEST_F(SurfaceTest, EnumerationsSecondNamesShadersAndMaterials) {
    // rawequal skips any __eq metamethod, so it proves that two names lead to the very same value
    // and not to two that merely compare equal. The same check on image.material shows that the
    // getter hands back the value the script assigned. The 2.5 is exact in binary floating point,
    // so it prints unchanged even after a trip through single precision.
    auto r = Run(R"(
        local E = UnityEngine
        local go = E.GameObject.New("Shown")
        local image = go:AddComponent("Image")
        local gray = E.Shader.Find("UI/Gray")
        local m = E.Material.New(gray)
        m:SetFloat("_Silder", 2.5)
        image.material = m
        local raw = go:AddComponent("RawImage")
        return E.KeyCode.Escape, E.RuntimePlatform.LinuxPlayer, E.CameraClearFlags.Depth,
               rawequal(E.MonoBehaviour, E.Behaviour), rawequal(TMPro.TMP_Text, E.UI.Text),
               gray.name, E.Shader.Find("No/Such") == nil, image.material:GetFloat("_Silder"),
               rawequal(image.material, m), tostring(m), raw.texture == nil,
               E.Input.GetKeyDown(E.KeyCode.Escape)
    )");
    // The order follows the script's return list: the first three are the enumeration values as
    // scripts see them, and the eighth, "2.5", is the float read back through image.material. The
    // tenth shows that a material made from a shader carries the shader's name in its text form.
    const char* expected[] = {"3",       "0",    "1",   "true", "true",
                              "UI/Gray", "true", "2.5", "true", "UI/Gray (UnityEngine.Material)",
                              "true",    "false"};
    // This has to stop the test, because the loop runs to r.size() and would read past the end of
    // expected if the script returned more. Fewer results would otherwise pass without notice.
    ASSERT_EQ(r.size(), std::size(expected));
    // The failure text counts from one, so "result 8" is the eighth expression of the script's
    // return statement.
    for (std::size_t i = 0; i < r.size(); ++i)
        EXPECT_EQ(Text(r, i), expected[i]) << "result " << i + 1;
    // Each pair is a script and the error text it must raise. The cases cover writes to fixed
    // values, wrong arguments to a constructor or a property, and names with nothing behind them.
    // A nil shader is reported as invalid constructor arguments, while the number 5 is reported by
    // the type that was expected. For unsupported classes both a constructor call and a plain
    // property read must raise.
    ExpectErrors({
        {"UnityEngine.KeyCode.Escape = 1", "read-only"},
        {"UnityEngine.Material.New(nil)", "invalid arguments to ctor method: UnityEngine.Material.New"},
        {"UnityEngine.Material.New(5)", "expected an object of UnityEngine.Shader"},
        {"UnityEngine.GameObject.New('x'):AddComponent('Image').material = 5",
         "expected an object of UnityEngine.Material"},
        {"local s = UnityEngine.Shader.Find('UI/Default') s.name = 'x'", "read-only"},
        {"return UnityEngine.WWW.New('http://x')", "WWW is not supported by this engine"},
        {"return UnityEngine.QualitySettings.vSyncCount", "QualitySettings is not supported by this engine"},
        {"return UnityEngine.Coroutine.New()", "Coroutine is not supported by this engine"},
    });
}

}  // namespace
