// The delegate constructors and the scripts' sound manager, through the whole surface.
#include <gtest/gtest.h>

#include "SurfaceFixture.h"

namespace {

using Testing::SurfaceTest;
using Testing::Text;

// Both the call form and New hand back a plain Lua function, which is why type(d) is "function"
// and d and e can be called directly.
TEST_F(SurfaceTest, DelegateConstructorsGiveTheFunctionBackAndRefuseOtherValues) {
    auto r = Run(R"(
        Calls = 0
        local d = System.Action_int(function(n) Calls = Calls + n end)
        local e = System.Predicate_int.New(function(n) return n > 1 end)
        d(2)
        -- A delegate goes wherever a callback does: a delayed call here.
        DelayCallMgr.instance:Call("tick", 0, System.Action(function() Calls = Calls + 10 end))
        return Calls, e(5), type(d)
    )");
    // Only d(2) has counted so far; the delayed call waits for a step even with a delay of 0.
    EXPECT_EQ(Text(r, 0), "2");
    EXPECT_EQ(Text(r, 1), "true");
    EXPECT_EQ(Text(r, 2), "function");
    Steps(2);
    // The delayed function ran exactly once in the two steps: 2 + 10 = 12.
    EXPECT_EQ(Text(Run("return Calls")), "12");
    ExpectErrors({
        {"System.Action_string(5)", "invalid arguments to ctor method: System.Action_string.New"},
        {"System.Func_bool.New()", "invalid arguments to ctor method: System.Func_bool.New"},
        {"System.Action_string_SpObject({})",
         "invalid arguments to ctor method: System.Action_string_SpObject.New"},
    });
}

TEST_F(SurfaceTest, ScriptsReachTheSoundManagerWithoutATable) {
    // No audio table is loaded: a name it lacks is one error line, never a Lua error.
    auto r = Run(R"(
        AudioMgr.instance:PlaySound("Nothing")
        AudioMgr.instance:UpdateSoundVolume(0.5)
        return AudioMgr.instance.soundVolumeFactor, tostring(AudioMgr.instance) ~= nil
    )");
    // The volume is kept although no sound is loaded to apply it to.
    EXPECT_EQ(Text(r, 0), "0.5");
    // A wrong argument list is still a Lua error, unlike an unknown sound name, and the volume can
    // be changed through UpdateSoundVolume but not by assignment.
    ExpectErrors({
        {"AudioMgr.instance:PlaySound()", "invalid arguments to method: AudioMgr.PlaySound"},
        {"AudioMgr.instance.soundVolumeFactor = 1", "read-only"},
        {"AudioMgr.instance:PlayMusic('x', 1, true, false)",
         "invalid arguments to method: AudioMgr.PlayMusic"},
    });
}

}  // namespace
