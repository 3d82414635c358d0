// The counting the network fault test reads from hollin-devclient, on loopback: numbered requests at a
// pace, every answer matched to its request once.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "DevGameServer.h"
#include "support/Programs.h"

namespace {

using Testing::ProgramResult;
using Testing::RunProgram;

int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

TEST(DevClientCount, NumberedRequestsAreEachAnsweredOnce) {
    DevGameServer server;
    const ProgramResult r = RunProgram(
        HOLLIN_DEVCLIENT, {"--connect", "127.0.0.1:" + std::to_string(server.port()), "--say", "hi",
                           "--count", "3", "--interval", "50", "--numbered", "--timeout", "20"});
    EXPECT_EQ(r.status, 0) << r.output;
    for (const char* answer : {"0: hi-1\n", "0: hi-2\n", "0: hi-3\n"})
        EXPECT_EQ(Count(r.output, answer), 1) << answer << r.output;
    EXPECT_EQ(Count(r.output, "hollin-devclient: round trip hi-"), 3) << r.output;
    EXPECT_TRUE(
        std::regex_search(r.output, std::regex("hollin-devclient: summary: 3 of 3 answered, 0 duplicate, 0 "
                                               "stray, 1 connections, round trip ms min [0-9]+ median")))
        << r.output;
    // One request at a time on the server's side too, in order.
    for (int i = 1; i <= 3; ++i) {
        const std::string line = "what=hi-" + std::to_string(i);
        int seen = 0;
        for (const auto& l : server.lines())
            seen += l.find(line) != std::string::npos ? 1 : 0;
        EXPECT_EQ(seen, 1) << line;
    }
}

// A server that writes every answer twice: the connection knows each session once, so the second copy is
// dropped there and every request is still answered once.
TEST(DevClientCount, AReplayedAnswerIsTakenOnce) {
    DevGameServer::Options options;
    options.answerTwice = true;
    DevGameServer server(options);
    const ProgramResult r = RunProgram(
        HOLLIN_DEVCLIENT, {"--connect", "127.0.0.1:" + std::to_string(server.port()), "--say", "hi",
                           "--count", "2", "--numbered", "--linger", "300", "--timeout", "20"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Count(r.output, "0: hi-1\n"), 1) << r.output;
    EXPECT_EQ(Count(r.output, "0: hi-2\n"), 1) << r.output;
    // Each copy is dropped; the second drop's line is one of a kind already logged this second, so it
    // is only counted (and summed up once that second is over).
    EXPECT_EQ(Count(r.output, "not contain session: 1"), 1) << r.output;
    EXPECT_EQ(Count(r.output, "not contain session: "), 1) << r.output;
    EXPECT_NE(r.output.find("summary: 2 of 2 answered, 0 duplicate"), std::string::npos) << r.output;
}

// Without the new flags the output is what it always was: the answers, no round trips, no summary.
TEST(DevClientCount, WithoutNumbersTheOutputIsAsBefore) {
    DevGameServer server;
    const ProgramResult r =
        RunProgram(HOLLIN_DEVCLIENT, {"--connect", "127.0.0.1:" + std::to_string(server.port()), "--say",
                                      "hi", "--count", "2", "--timeout", "20"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Count(r.output, "0: hi\n"), 2) << r.output;
    EXPECT_EQ(r.output.find("round trip"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("summary:"), std::string::npos) << r.output;
}

}  // namespace
