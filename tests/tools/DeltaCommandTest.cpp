// hollin-pack delta: one line saying what the delta pack carries against the changed files' size, and a
// usage error for folders that are not there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hollin-pack/Commands.h"
#include "support/Programs.h"
#include "support/TempDir.h"

namespace {

// Inside this function the name before :: still finds the command's own scope, since that lookup
// skips functions, so the call does not recurse.
Testing::CapturedRun Pack(std::vector<std::string> args) {
    return Testing::RunCaptured([&] { return Pack::Main(std::move(args)); });
}

TEST(DeltaCommand, SaysWhatThePackCarriesAndRefusesMissingFolders) {
    Testing::TempDir dir;
    // 7919 leaves 15 when divided by 26, so the letters run a, p, e, t, i, x and repeat after 26
    // characters.
    std::string text(100000, 'x');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>('a' + (i * 7919) % 26);
    dir.Write("old/a.bundle", text);
    // One byte of 100000 differs and the length stays, so a.bundle counts as patched; '!' is no
    // letter, so the byte surely changes.
    text[500] = '!';
    dir.Write("new/a.bundle", text);
    // b.bundle has no old file to patch from and goes in whole; its 3 bytes make the total 100000
    // + 3 = 100003.
    dir.Write("new/b.bundle", "new");
    const std::string out = (dir / "out/delta.zip").string();
    Testing::CapturedRun r =
        Pack({"delta", "--from", (dir / "old").string(), "--to", (dir / "new").string(), "--out", out});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find(out + ": 1 patched, 1 whole, 0 removed, 0 unchanged; "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" bytes for 100003 bytes of changed files ("), std::string::npos) << r.out;

    // A folder that is not there, a missing --to and level 30 each end with status 2.
    for (const auto& args :
         {std::vector<std::string>{"delta", "--from", (dir / "nothere").string(), "--to",
                                   (dir / "new").string(), "--out", out},
          std::vector<std::string>{"delta", "--from", (dir / "old").string(), "--out", out},
          std::vector<std::string>{"delta", "--from", (dir / "old").string(), "--to", (dir / "new").string(),
                                   "--out", out, "--level", "30"}}) {
        r = Pack(args);
        EXPECT_EQ(r.status, 2) << r.out;
        EXPECT_NE(r.err.find("hollin-pack"), std::string::npos) << r.err;
    }
}

}  // namespace
