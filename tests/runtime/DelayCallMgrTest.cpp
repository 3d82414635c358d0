/*
 * Drives the delayed-call manager through simulated frames and checks which callbacks ran by the
 * names they leave in a shared list. Calls are queued first and frames stepped afterwards, since a
 * callback's run shows in the list only after a step. The cases cover single runs, replacement by
 * tag, cancelling, a throwing callback and a manager whose object was destroyed.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "runtime/DelayCallMgr.h"
#include "support/PlayerFixture.h"

namespace {

class DelayCallTest : public Testing::PlayerTest {
protected:
    // The callback keeps a pointer to the fixture, so it must not run after the test object is
    // gone.
    std::function<void()> Note(std::string what) {
        return [this, what] { ran.push_back(what); };
    }
    std::vector<std::string> ran;
};

TEST_F(DelayCallTest, CallsRunOnceAfterTheirDelay) {
    DelayCallMgr::instance()->Call(0.1f, Note("a"));
    Steps(2);
    EXPECT_TRUE(ran.empty());
    Steps(2);
    EXPECT_EQ(ran, std::vector<std::string>{"a"});
    Steps(10);
    EXPECT_EQ(ran.size(), 1u);
}

TEST_F(DelayCallTest, ASecondCallWithTheSameTagReplacesTheFirst) {
    DelayCallMgr* m = DelayCallMgr::instance();
    m->Call("t", 0.05f, Note("first"));
    m->Call("t", 0.05f, Note("second"));
    m->Call("other", 0.05f, Note("other"));
    m->Call("", 0.05f, Note("untagged"));
    m->Call(0.05f, Note("untagged too"));
    m->Call("t2", 0.05f, nullptr);  // nothing to call: nothing happens
    Steps(3);
    // Sorted because the order among calls with equal delays is not part of the check.
    std::sort(ran.begin(), ran.end());
    EXPECT_EQ(ran, (std::vector<std::string>{"other", "second", "untagged", "untagged too"}));
    // "t" and "other": replacing a call reuses its tag, and the null callback leaves no "t2"
    // behind.
    EXPECT_EQ(m->tagCount(), 2u);  // tags stay after their call ran
}

TEST_F(DelayCallTest, CancelAndClearStopWaitingCalls) {
    DelayCallMgr* m = DelayCallMgr::instance();
    m->Call("gone", 0.05f, Note("gone"));
    m->Cancel("gone");
    m->Cancel("never added");
    m->Call("done", 0.0f, Note("done"));
    Steps(1);
    m->Cancel("done");  // after it ran: nothing visible
    m->Call("x", 0.05f, Note("x"));
    m->Call(0.05f, Note("y"));
    m->Clear();
    Steps(5);
    EXPECT_EQ(ran, std::vector<std::string>{"done"});
    EXPECT_EQ(m->tagCount(), 0u);
}

TEST_F(DelayCallTest, AFailingCallLeavesTheOthersAndADestroyedManagerIsMadeAgain) {
    Testing::LogCapture log;
    DelayCallMgr* m = DelayCallMgr::instance();
    m->Call(0.0f, [] { throw std::runtime_error("delayed failure"); });
    m->Call(0.0f, Note("fine"));
    Steps(1);
    EXPECT_TRUE(log.Contains(Engine::LogType::Exception, "delayed failure"));
    EXPECT_EQ(ran, std::vector<std::string>{"fine"});

    m->Call(0.05f, Note("lost with its object"));
    // The waiting call goes with the object; instance() then builds a fresh manager, which knows
    // nothing of it.
    Engine::Object::Destroy(m->gameObject());
    Steps(1);
    EXPECT_NE(DelayCallMgr::instance(), nullptr);
    EXPECT_NE(Engine::GameObject::Find("DelayCallMgr"), nullptr);
    Steps(3);
    EXPECT_EQ(ran, std::vector<std::string>{"fine"});
}

}  // namespace
