/*
 * Runs the update command in-process on malformed argument lists and checks its exit code and the
 * reason it prints to stderr.
 */
#include "hollin/UpdateCommand.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Bad arguments are refused before a player or the network is touched.
TEST(UpdateCommandTest, BadArgumentsExitTwoWithTheReason) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--fps", "12x"}, "hollin update: --fps needs a whole number from 1 to 1000, not \"12x\"\n"},
        {{"--package"}, "hollin update: --package needs a value\n"},
        {{"--next", "now"}, "hollin update: unknown argument now\n"},
    };
    for (auto c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(Hollin::Cli::RunUpdate(c.args), 2);
        const std::string err = testing::internal::GetCapturedStderr();
        // The comparison stops at the first newline, so further output after the reason is free to
        // change.
        EXPECT_EQ(err.substr(0, err.find('\n') + 1), c.message);
    }
}

}  // namespace
