// tools/stats/plot-stats.py turns the player's statistics lines into a PNG plot.
#include <gtest/gtest.h>

#include <string>

#include "support/Programs.h"
#include "support/TempDir.h"

namespace {

TEST(PlotStats, WritesAPngOfTheFrameTimesAndRefusesWhatIsNotAStatisticsFile) {
    Testing::TempDir dir;
    std::string lines;
    // Twenty lines, one per second. At t = 7 the average is 10 + 7 % 5 = 12 ms and the maximum 27
    // ms, so both curves vary.
    for (int t = 1; t <= 20; ++t) {
        lines += "{\"t\":" + std::to_string(t) +
                 ",\"frames\":30,\"fps\":30,\"frame_ms_avg\":" + std::to_string(10 + t % 5) +
                 ",\"frame_ms_max\":" + std::to_string(20 + t) +
                 ",\"lua_kb\":100,\"redrawn_pct\":1,\"connected\":false,\"sent\":{},\"received\":{}}\n";
    }
    dir.Write("stats.jsonl", lines);
    const std::string png = (dir / "plot.png").string();
    Testing::ProgramResult r = Testing::RunProgram(
        "python3", {HOLLIN_PLOT_STATS, (dir / "stats.jsonl").string(), png, "--width", "400"});
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("20 seconds plotted"), std::string::npos) << r.output;
    const std::string bytes = Testing::ReadFile(png);
    // The PNG signature takes 8 bytes and the header chunk 25, so an image with any data is longer
    // than 33. This also guards the reads below.
    ASSERT_GT(bytes.size(), 33u);
    EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // The width is big-endian in bytes 16 to 19; 400 is 1 * 256 + 144, so the last two suffice.
    EXPECT_EQ(static_cast<unsigned char>(bytes[18]) * 256 + static_cast<unsigned char>(bytes[19]), 400);

    // The first line is valid JSON but lacks the other fields, so it is refused before the second
    // is reached.
    dir.Write("bad.jsonl", "{\"t\":1}\nnot json\n");
    r = Testing::RunProgram("python3", {HOLLIN_PLOT_STATS, (dir / "bad.jsonl").string(), png});
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.output.find("bad.jsonl line 1: not a statistics line"), std::string::npos) << r.output;
}

}  // namespace
