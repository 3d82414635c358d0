// hollin --test-scripts --real-time plays its frames at the game's frame rate, so that a case waiting on
// a server gets the real time an answer takes; without it a second of game time passes as fast as the
// frames can run.
#include <gtest/gtest.h>

#include <string>

#include "support/Programs.h"
#include "support/TempDir.h"

namespace {

TEST(TestScriptsRealTime, ThirtyFramesTakeASecondOfRealTime) {
    Testing::TempDir dir;
    dir.Write("tests/pace.lua", R"(
test("thirty frames", function()
    local startMs, startTime = Hollin.Util.GetTime(), UnityEngine.Time.time
    wait_frames(30)
    print("pace: " .. (Hollin.Util.GetTime() - startMs) .. " ms real, " ..
          math.floor((UnityEngine.Time.time - startTime) * 1000 + 0.5) .. " ms game")
    expect(Hollin.Util.GetTime() - startMs >= 950, "thirty frames took less than a second")
end)
)");
    const Testing::ProgramResult r =
        Testing::RunProgram(HOLLIN_PLAYER, {"--test-scripts", (dir / "tests").string(), "--real-time"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("1 passed, 0 failed"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(" ms real, 1000 ms game"), std::string::npos) << r.output;
}

TEST(TestScriptsRealTime, IsAFlagWithoutAValue) {
    Testing::TempDir dir;
    dir.Write("tests/one.lua", "test('one', function() end)\n");
    const Testing::ProgramResult r = Testing::RunProgram(
        HOLLIN_PLAYER, {"--test-scripts", (dir / "tests").string(), "--real-time", "yes"});
    EXPECT_EQ(r.status, 2) << r.output;
}

}  // namespace
