/*
 * Checks how command-line arguments become values, and the exact words of each refusal. Number
 * parsing is tested alone first; then Flags objects are built from an argument list and a list of
 * declared flags, each with its value count (one by default) and whether it may repeat. Unknown,
 * repeated or incomplete flags are refused while the object is built, but a missing required flag
 * only when it is read.
 */
#include "common/Flags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Hollin::Tools::Flags;
using Hollin::Tools::ParseInt;
using Hollin::Tools::ParseNumber;
using Hollin::Tools::UsageError;

// Returns a marker when nothing is thrown, so a wrongly accepted input shows up as a text
// mismatch. Exceptions of other types pass through and fail the test.
std::string UsageText(const std::function<void()>& body) {
    try {
        body();
    } catch (const UsageError& e) {
        return e.what();
    }
    return "(accepted)";
}

TEST(FlagsTest, NumbersAreReadWholeOrRefused) {
    struct Case {
        const char* text;
        long long low, high;
        bool ok;
        long long value;
    };
    // Both bounds are inclusive: 65535 is accepted and 65536 is not. The twenty-digit number does
    // not fit a long long and must get the same range message, not wrap or clamp.
    const Case cases[] = {
        {"12", 0, 65535, true, 12},       {"0", 0, 65535, true, 0},
        {"65535", 0, 65535, true, 65535}, {"-3", -5, 5, true, -3},
        {"12x", 0, 65535, false, 0},      {"", 0, 65535, false, 0},
        {" 12", 0, 65535, false, 0},      {"12 ", 0, 65535, false, 0},
        {"+1", 0, 65535, false, 0},       {"0x10", 0, 65535, false, 0},
        {"1.5", 0, 65535, false, 0},      {"65536", 0, 65535, false, 0},
        {"-1", 0, 65535, false, 0},       {"99999999999999999999", 0, 65535, false, 0},
    };
    for (const auto& c : cases) {
        if (c.ok) {
            EXPECT_EQ(ParseInt("--port", c.text, c.low, c.high), c.value) << c.text;
        } else {
            EXPECT_EQ(UsageText([&] { ParseInt("--port", c.text, c.low, c.high); }),
                      "--port needs a whole number from " + std::to_string(c.low) + " to " +
                          std::to_string(c.high) + ", not \"" + c.text + "\"");
        }
    }
    EXPECT_DOUBLE_EQ(ParseNumber("--seconds", "2.5", 0, 10), 2.5);
    for (const char* bad : {"2.5s", "", "inf", "nan", "1e3", "11", " 1"})
        EXPECT_THROW(ParseNumber("--seconds", bad, 0, 10), UsageError) << bad;
}

TEST(FlagsTest, ReadsValuesSwitchesAndSeveralValues) {
    // A count of 0 makes a switch, and 2 makes --tls take both following arguments.
    const Flags f({"--port", "80", "--tls", "c.pem", "k.pem", "--next", "--say", "hi there"},
                  {{"--port"}, {"--tls", 2}, {"--next", 0}, {"--say"}, {"--host"}});
    EXPECT_EQ(f.Int("--port", 0, 65535), 80);
    EXPECT_EQ(f.Values("--tls"), (std::vector<std::string>{"c.pem", "k.pem"}));
    EXPECT_TRUE(f.Has("--next"));
    EXPECT_EQ(f.Get("--say"), "hi there");
    EXPECT_FALSE(f.Has("--host"));
    EXPECT_EQ(f.GetOr("--host", "127.0.0.1"), "127.0.0.1");
    // The flag --count is not declared above; asking for it still yields the fallback of 3.
    EXPECT_EQ(f.IntOr("--count", 1, 10, 3), 3);
    EXPECT_EQ(UsageText([&] { f.Get("--host"); }), "--host is required");
}

TEST(FlagsTest, ARepeatingFlagCollectsItsValuesInOrder) {
    const Flags f({"--set", "a=1", "--port", "9", "--set", "b=2"}, {{"--set", 1, true}, {"--port"}});
    EXPECT_EQ(f.Values("--set"), (std::vector<std::string>{"a=1", "b=2"}));
    // For a flag given several times Get returns the first value, and Values returns them all.
    EXPECT_EQ(f.Get("--set"), "a=1");
    EXPECT_EQ(UsageText([&] {
                  Flags({"--set", "a=1", "--set"}, {{"--set", 1, true}});
              }),
              "--set needs a value");
    // Allowing repeats for --set does not loosen the rule for --port in the same list.
    EXPECT_EQ(UsageText([&] {
                  Flags({"--port", "1", "--port", "2"}, {{"--set", 1, true}, {"--port"}});
              }),
              "--port is given twice");
}

TEST(FlagsTest, RefusesWhatIsNotTheCommandsFlags) {
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // A declared flag name is not taken as a value, so "--package --data d" lacks one. An
    // undeclared name is taken, as the last check shows with --loud.
    const Case cases[] = {
        {{"--bogus", "1"}, "unknown argument --bogus"},
        {{"stray"}, "unknown argument stray"},
        {{"--package"}, "--package needs a value"},
        {{"--package", "--data", "d"}, "--package needs a value"},
        {{"--data", "a", "--data", "b"}, "--data is given twice"},
        {{"--tls", "cert"}, "--tls needs 2 values"},
        {{"--next", "x"}, "unknown argument x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UsageText([&] {
                      Flags(c.args, {{"--package"}, {"--data"}, {"--tls", 2}, {"--next", 0}});
                  }),
                  c.message);
    }
    // A value that merely looks like a flag is still a value.
    EXPECT_EQ(Flags({"--say", "--loud"}, {{"--say"}}).Get("--say"), "--loud");
}

}  // namespace
