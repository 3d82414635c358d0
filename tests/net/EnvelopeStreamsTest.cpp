// The envelope's unpacked messages go back to the stream pool whoever ends up with the message: a
// flood that the scripts take must not make a fresh stream for every message.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "net/c2s.h"
#include "net/s2c.h"
#include "sproto/SpRpc.h"
#include "sproto/SpStreamCache.h"
#include "support/PlayerFixture.h"

namespace {

class EnvelopeStreams : public Testing::PlayerTest {
public:
    void SetUp() override {
        PlayerTest::SetUp();
        client = SpRpc::Create(s2c::sproto, "package");
        client->Attach(c2s::sproto);
        server = SpRpc::Create(c2s::sproto, "package");
        server->Attach(s2c::sproto);
    }
    void TearDown() override {
        SpStreamCache::Clear();
        PlayerTest::TearDown();
    }

    // The server's answer to a sayhello the client sent with this session.
    std::shared_ptr<SpStream> AnswerTo(int32_t session, const std::string& msg = "hi") {
        SpObject request;
        request.Insert("what", "hello");
        auto sent = client->Request("sayhello", &request, session);
        sent->Position(0);
        server->Dispatch(sent.get());
        SpObject answer;
        answer.Insert("error_code", 0);
        answer.Insert("msg", msg);
        return server->Response(session, &answer);
    }

    std::shared_ptr<SpRpc> client, server;
};

TEST_F(EnvelopeStreams, EveryEndOfAMessageGivesItsStreamBack) {
    struct Case {
        const char* name;
        bool requestHookTakes;
        bool responseHookTakes;
        std::function<std::shared_ptr<SpStream>(EnvelopeStreams&)> message;
    };
    const Case cases[] = {
        {"an answer decoded here", false, false, [](EnvelopeStreams& t) { return t.AnswerTo(7); }},
        {"an answer the hook takes", false, true, [](EnvelopeStreams& t) { return t.AnswerTo(8); }},
        {"an answer to no session", false, false,
         [](EnvelopeStreams& t) { return t.server->Response(99, nullptr); }},
        {"a push the hook takes", true, false,
         [](EnvelopeStreams& t) { return t.server->Request("heartbeat", nullptr, 0); }},
        {"a push decoded here", false, false,
         [](EnvelopeStreams& t) { return t.server->Request("heartbeat", nullptr, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool takeRequest = c.requestHookTakes, takeResponse = c.responseHookTakes;
        client->OnRequestData = [takeRequest](SpStream&, int32_t) { return !takeRequest; };
        client->OnResponseData = [takeResponse](SpStream&, const SpProtocol*, int32_t) {
            return !takeResponse;
        };
        std::shared_ptr<SpStream> message = c.message(*this);
        message->Position(0);
        SpStreamCache::Clear();
        SpStreamCache::Collect(std::make_shared<SpStream>(SpStream::DEFAULT_SIZE));
        ASSERT_EQ(SpStreamCache::IdleCount(), 1);
        client->Dispatch(message.get());
        EXPECT_EQ(SpStreamCache::IdleCount(), 1);
    }
}

// A hook may dispatch further messages before its own is decoded (a script that pumps the
// connection from its handler): each message keeps its own bytes, however deep that goes.
TEST_F(EnvelopeStreams, AHookThatDispatchesAgainLeavesItsOwnMessageWhole) {
    constexpr int kDepth = 7;  // deeper than the buffers kept per thread
    std::vector<std::shared_ptr<SpStream>> answers;
    for (int i = 1; i <= kDepth; ++i) {
        // Lengths that differ, so an overwritten buffer cannot pass for the right one.
        answers.push_back(AnswerTo(
            100 + i, "answer " + std::string(static_cast<std::size_t>(i * 9), static_cast<char>('a' + i))));
        answers.back()->Position(0);
    }
    std::vector<std::string> decoded(kDepth);
    int depth = 0;
    std::function<void(int)> dispatch = [&](int i) {
        std::shared_ptr<SpRpcResult> result = client->Dispatch(answers[static_cast<std::size_t>(i)].get());
        ASSERT_TRUE(result && result->Arg);
        const std::string* msg = result->Arg->Find("msg") ? result->Arg->Find("msg")->AsString() : nullptr;
        ASSERT_TRUE(msg);
        decoded[static_cast<std::size_t>(i)] = *msg;
    };
    client->OnResponseData = [&](SpStream& stream, const SpProtocol*, int32_t) {
        const std::vector<uint8_t> before(stream.Data() + stream.Offset(), stream.Data() + stream.Tail());
        if (++depth < kDepth) dispatch(depth);
        const std::vector<uint8_t> after(stream.Data() + stream.Offset(), stream.Data() + stream.Tail());
        EXPECT_EQ(before, after);
        return true;
    };
    dispatch(0);
    for (int i = 0; i < kDepth; ++i) {
        EXPECT_EQ(
            decoded[static_cast<std::size_t>(i)],
            "answer " + std::string(static_cast<std::size_t>((i + 1) * 9), static_cast<char>('a' + i + 1)));
    }
}

}  // namespace
