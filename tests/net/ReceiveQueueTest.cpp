/*
 * Checks the path of a received message after decoding: a queue that hands streams over in arrival
 * order, and a processor that passes a result to the callbacks registered for its operation and
 * protocol name. Registration is static and shared, but it needs a processor to have been created
 * first, which the fixture does before each of its tests. Those tests register callbacks, push a
 * hand-made result through Deliver without any network, and compare the order recorded in calls.
 * Much of the weight lies on callbacks that change the list or throw while it is being walked.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Services.h"
#include "net/PackageQueue.h"
#include "net/ProtocolProcessor.h"
#include "support/PlayerFixture.h"

namespace {

std::shared_ptr<SpStream> StreamWith(uint8_t byte) {
    auto s = std::make_shared<SpStream>(1);
    s->Write(byte);
    return s;
}

TEST(PackageQueue, HandsOverInArrivalOrderAndEmpties) {
    PackageQueue queue;
    std::vector<std::shared_ptr<SpStream>> out;
    queue.getCmdListAndClear(out);
    EXPECT_TRUE(out.empty());

    // The list already holds an entry when the queue is drained, which shows that draining
    // appends: 9 stays at index 0, and 1 and 2 follow it.
    out.push_back(StreamWith(9));
    queue.pushCmd(StreamWith(1));
    queue.pushCmd(StreamWith(2));
    queue.getCmdListAndClear(out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[1]->Data()[0], 1);
    EXPECT_EQ(out[2]->Data()[0], 2);
    EXPECT_EQ(queue.Count(), 0u);
}

class ProtocolProcessorTest : public ::testing::Test {
protected:
    // AddCallback throws until a processor exists, so this must come before any registration in a
    // test body.
    void SetUp() override { processor = std::make_unique<ProtocolProcessor>(); }
    void TearDown() override { Engine::Services::ResetForTests(); }

    void Deliver(SpRpcOp op, const std::string& name = "sayhello") {
        // The result carries a null last argument, so callbacks used with Deliver must not rely on
        // a decoded object.
        auto result = std::make_shared<SpRpcResult>(1, std::make_shared<SpProtocol>(name, 1), op, nullptr);
        processor->onRecvData(result);
    }

    std::unique_ptr<ProtocolProcessor> processor;
    std::vector<std::string> calls;
};

TEST_F(ProtocolProcessorTest, CallsEveryResponseCallbackInOrderAndKeepsThem) {
    ProtoCallback a([&](const std::string& p, const SpObjectPtr&) { calls.push_back("a:" + p); });
    ProtoCallback b([&](const std::string&, const SpObjectPtr&) { calls.push_back("b"); });
    ProtocolProcessor::AddCallback(SpRpcOp::Response, "sayhello", a);
    ProtocolProcessor::AddCallback(SpRpcOp::Response, "sayhello", b);
    // Delivering twice shows that a callback stays registered after it has run.
    Deliver(SpRpcOp::Response);
    Deliver(SpRpcOp::Response);
    Deliver(SpRpcOp::Request);  // the request map is another map
    EXPECT_EQ(calls, (std::vector<std::string>{"a:sayhello", "b", "a:sayhello", "b"}));
}

TEST_F(ProtocolProcessorTest, RegisteringAgainMovesToTheEnd) {
    ProtoCallback a([&](const std::string&, const SpObjectPtr&) { calls.push_back("a"); });
    ProtoCallback b([&](const std::string&, const SpObjectPtr&) { calls.push_back("b"); });
    ProtocolProcessor::AddCallback(SpRpcOp::Request, "heartbeat", a);
    ProtocolProcessor::AddCallback(SpRpcOp::Request, "heartbeat", b);
    // Adding an equal callback again drops its earlier place, so the list becomes b, a and not a,
    // b, a.
    ProtocolProcessor::AddCallback(SpRpcOp::Request, "heartbeat", a);
    EXPECT_EQ(ProtocolProcessor::Callbacks(SpRpcOp::Request, "heartbeat")->size(), 2u);
    Deliver(SpRpcOp::Request, "heartbeat");
    EXPECT_EQ(calls, (std::vector<std::string>{"b", "a"}));

    // Removing what is not there changes nothing.
    ProtocolProcessor::RemoveCallback(SpRpcOp::Request, "nothing", a);
    // The name is registered here, but a callback built on the spot equals neither a nor b.
    // Removing a plain lambda therefore takes a copy of the ProtoCallback that was added.
    ProtocolProcessor::RemoveCallback(SpRpcOp::Request, "heartbeat", ProtoCallback([](auto&, auto&) {}));
    EXPECT_EQ(ProtocolProcessor::Callbacks(SpRpcOp::Request, "heartbeat")->size(), 2u);
}

struct Owner {
    std::vector<std::string>* calls;
    void OnMessage(const std::string& p, const SpObjectPtr&) { calls->push_back(p); }
};

// Member callbacks compare by object and method, so separately built ones are equal. The second
// registration replaces the first, and a third instance is enough to remove it, which leaves the
// count at 1 after both deliveries.
TEST_F(ProtocolProcessorTest, MemberCallbacksOfOneObjectAreOneCallback) {
    Owner owner{&calls};
    ProtocolProcessor::AddCallback(SpRpcOp::Response, "sayhello",
                                   ProtoCallback::Member(&owner, &Owner::OnMessage));
    ProtocolProcessor::AddCallback(SpRpcOp::Response, "sayhello",
                                   ProtoCallback::Member(&owner, &Owner::OnMessage));
    Deliver(SpRpcOp::Response);
    EXPECT_EQ(calls.size(), 1u);
    ProtocolProcessor::RemoveCallback(SpRpcOp::Response, "sayhello",
                                      ProtoCallback::Member(&owner, &Owner::OnMessage));
    Deliver(SpRpcOp::Response);
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(ProtocolProcessorTest, SelfRemovalTakesEffectFromTheNextMessage) {
    // Declared before it is assigned because its own lambda captures it by reference and needs it
    // for the removal.
    ProtoCallback self;
    ProtoCallback other([&](const std::string&, const SpObjectPtr&) { calls.push_back("other"); });
    self = ProtoCallback([&](const std::string&, const SpObjectPtr&) {
        calls.push_back("self");
        ProtocolProcessor::RemoveCallback(SpRpcOp::Response, "sayhello", self);
    });
    ProtocolProcessor::AddCallback(SpRpcOp::Response, "sayhello", self);
    ProtocolProcessor::AddCallback(SpRpcOp::Response, "sayhello", other);
    // The first message still reaches other although self leaves the list in front of it; a walk
    // over the live list could skip it.
    Deliver(SpRpcOp::Response);
    Deliver(SpRpcOp::Response);
    EXPECT_EQ(calls, (std::vector<std::string>{"self", "other", "other"}));
}

TEST_F(ProtocolProcessorTest, ALoneCallbackMayReplaceItselfWhileItRuns) {
    // The list holds the only reference to the running callback, which removes itself, then reads its
    // own state and registers its successor.
    const ProtoCallback key(&calls, 1, nullptr);
    // The key shares its target and number with this callback but has no function, so it serves
    // purely to find the entry for removal.
    ProtocolProcessor::AddCallback(
        SpRpcOp::Response, "sayhello",
        ProtoCallback(&calls, 1,
                      [this, key, name = std::string("first")](const std::string&, const SpObjectPtr&) {
                          ProtocolProcessor::RemoveCallback(SpRpcOp::Response, "sayhello", key);
                          // The name lives inside the running callback, so this read is valid only
                          // if the processor keeps the callback alive after its removal from the
                          // list.
                          calls.push_back(name);
                          ProtocolProcessor::AddCallback(
                              SpRpcOp::Response, "sayhello",
                              ProtoCallback([this](auto&, auto&) { calls.push_back("next"); }));
                      }));
    Deliver(SpRpcOp::Response);
    // The successor runs for this second message and not for the one during which it was added;
    // otherwise "next" would appear twice.
    Deliver(SpRpcOp::Response);
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "next"}));
}

TEST_F(ProtocolProcessorTest, AThrowingCallbackStopsOnlyThatMessage) {
    Testing::LogCapture log;
    bool thrown = false;
    ProtoCallback bad([&](const std::string&, const SpObjectPtr&) {
        // Throws on the first message alone, so the second one can show that both callbacks are
        // still registered.
        if (!thrown) {
            thrown = true;
            throw std::runtime_error("boom");
        }
    });
    ProtoCallback after([&](const std::string&, const SpObjectPtr&) { calls.push_back("after"); });
    ProtocolProcessor::AddCallback(SpRpcOp::Response, "sayhello", bad);
    ProtocolProcessor::AddCallback(SpRpcOp::Response, "sayhello", after);
    Deliver(SpRpcOp::Response);
    // The exception skips the callbacks behind the one that threw, and it is logged instead of
    // reaching the caller of onRecvData.
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "exception: boom"));
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "environment stackTrace: "));
    Deliver(SpRpcOp::Response);
    EXPECT_EQ(calls, (std::vector<std::string>{"after"}));

    Deliver(SpRpcOp::Unknown);
    EXPECT_TRUE(log.Contains(Engine::LogType::Error, "onRecvData error,result.Op:Unknown"));
}

TEST(ProtocolProcessorMaps, RegisteringBeforeTheFirstProcessorFails) {
    // A plain TEST is used since the fixture would create a processor; the reset also removes what
    // earlier tests had set up.
    ProtocolProcessor::ResetForTests();
    EXPECT_THROW(
        ProtocolProcessor::AddCallback(SpRpcOp::Response, "sayhello", ProtoCallback([](auto&, auto&) {})),
        std::logic_error);
}

}  // namespace
