/*
 * Checks the event dispatcher by subscribing handlers that write their names into a log,
 * dispatching, and comparing the log with the expected order. Equality between handlers, by shared
 * origin or by an explicit key, decides which subscription a removal takes away. A dispatch works
 * on the list as it stood at its start, and an exception ends that dispatch and is logged instead
 * of reaching the caller. Each test makes its own dispatcher; the last one also uses the shared
 * instance, which it resets before and after subscribing.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Errors.h"
#include "runtime/EventDispatcher.h"
#include "runtime/EventNameDef.h"
#include "support/PlayerFixture.h"

namespace {

// Handlers that write their name into one call log.
struct Calls {
    std::vector<std::string> log;
    // The handler holds a pointer to this object, so the log must outlive every dispatch that can
    // reach it. Two calls with the same name still give two different handlers; only copies of one
    // result are equal.
    MyEventHandler Named(const std::string& name) {
        return MyEventHandler([this, name](const MyEventHandler::Args&) { log.push_back(name); });
    }
    // Empties the log while returning it, so the next check sees only what was called since.
    std::vector<std::string> Take() { return std::exchange(log, {}); }
};

using Names = std::vector<std::string>;

TEST(EventDispatcher, SubscriptionOrderAndRemovalOfTheLastOccurrence) {
    Calls calls;
    MyEventHandler a = calls.Named("A"), b = calls.Named("B"), c = calls.Named("C");
    struct Step {
        const char* what;
        std::function<void(EventDispatcher&)> change;
        Names expected;  // a dispatch of "e" after the change
    };
    // The steps build on each other, as they all change one dispatcher: each expected list is the
    // previous one after this change, so a step can't be moved or dropped alone. For example,
    // removing A from A, B, A leaves A, B, and removing it again leaves B.
    const Step steps[] = {
        {"A, B, A",
         [&](EventDispatcher& d) { d.Regist("e", a), d.Regist("e", b), d.Regist("e", a); },
         {"A", "B", "A"}},
        {"one A less: the last", [&](EventDispatcher& d) { d.UnRegist("e", a); }, {"A", "B"}},
        {"a handler never subscribed", [&](EventDispatcher& d) { d.UnRegist("e", c); }, {"A", "B"}},
        {"a copy of A counts as A", [&](EventDispatcher& d) { d.UnRegist("e", MyEventHandler(a)); }, {"B"}},
        {"no handler at all",
         [&](EventDispatcher& d) { d.Regist("e", {}), d.UnRegist("e", nullptr); },
         {"B"}},
        {"another name", [&](EventDispatcher& d) { d.UnRegist("other", b), d.ClearEvents("other"); }, {"B"}},
        {"C then A", [&](EventDispatcher& d) { d.Regist("e", c), d.Regist("e", a); }, {"B", "C", "A"}},
        {"cleared", [&](EventDispatcher& d) { d.ClearEvents("e"); }, {}},
        {"subscribed again", [&](EventDispatcher& d) { d.Regist("e", c); }, {"C"}},
        {"the only handler goes", [&](EventDispatcher& d) { d.UnRegist("e", c); }, {}},
    };
    EventDispatcher d;
    for (const Step& step : steps) {
        step.change(d);
        d.DispatchEvent("e");
        EXPECT_EQ(calls.Take(), step.expected) << step.what;
        // A name is listed exactly while it has handlers.
        EXPECT_EQ(d.listeners().count("e"), step.expected.empty() ? 0u : 1u) << step.what;
    }
    // The last step removed the final handler, and the uses of "other" must not have left an empty
    // entry either.
    EXPECT_TRUE(d.listeners().empty());
}

TEST(EventDispatcher, HandlersGetTheArguments) {
    EventDispatcher d;
    // The lists are copied out, so they can be examined after the dispatches have ended.
    std::vector<MyEventHandler::Args> seen;
    d.Regist(EventNameDef::LANGUAGE_TYPE_CHANGED,
             [&](const MyEventHandler::Args& args) { seen.push_back(args); });
    d.DispatchEvent("LANGUAGE_TYPE_CHANGED", 2, std::string("en"));
    d.DispatchEvent("LANGUAGE_TYPE_CHANGED");
    MyEventHandler::Args ready{std::string("as is")};
    d.DispatchEvent("LANGUAGE_TYPE_CHANGED", ready);  // a ready list is the list, not one argument
    ASSERT_EQ(seen.size(), 3u);
    ASSERT_EQ(seen[0].size(), 2u);
    // any_cast needs the exact stored type: the literal 2 arrives as an int, and the text as the
    // std::string that was passed, not as a character pointer.
    EXPECT_EQ(std::any_cast<int>(seen[0][0]), 2);
    EXPECT_EQ(std::any_cast<std::string>(seen[0][1]), "en");
    EXPECT_TRUE(seen[1].empty());
    ASSERT_EQ(seen[2].size(), 1u);
    EXPECT_EQ(std::any_cast<std::string>(seen[2][0]), "as is");
}

TEST(EventDispatcher, HandlersWithEqualKeysAreOneHandler) {
    Calls calls;
    // Builds a new function object on each call, so only the key can make two results equal.
    auto keyed = [&](int key, const std::string& name) {
        return MyEventHandler::WithKey(
            key, [&calls, name](const MyEventHandler::Args&) { calls.log.push_back(name); });
    };
    // The name differs but the key does not, and the key alone decides.
    EXPECT_EQ(keyed(1, "x"), keyed(1, "y"));
    EXPECT_FALSE(keyed(1, "x") == keyed(2, "x"));
    EXPECT_FALSE(keyed(1, "x") ==
                 MyEventHandler::WithKey(1L, [](const MyEventHandler::Args&) {}));  // other type
    EXPECT_FALSE(keyed(1, "x") == calls.Named("x"));

    EventDispatcher d;
    d.Regist("e", keyed(1, "first"));
    d.Regist("e", keyed(2, "second"));
    d.Regist("e", keyed(1, "third"));
    // Matches the first and third subscriptions by key 1 and removes the later one, leaving
    // "first" and "second".
    d.UnRegist("e", keyed(1, "made anew to unsubscribe"));
    d.DispatchEvent("e");
    EXPECT_EQ(calls.Take(), (Names{"first", "second"}));
}

TEST(EventDispatcher, CombinedHandlersComeAndGoAsARun) {
    Calls calls;
    MyEventHandler a = calls.Named("A"), b = calls.Named("B");
    MyEventHandler ab = MyEventHandler::Combine(a, b);
    EXPECT_EQ(ab.size(), 2u);
    EXPECT_EQ(MyEventHandler::Combine(ab, {}), ab);
    EXPECT_EQ(MyEventHandler::Remove(ab, MyEventHandler::Combine(b, a)), ab);  // no such run
    // Taking away the whole run leaves an empty handler, which tests as false.
    EXPECT_FALSE(MyEventHandler::Remove(ab, ab));

    EventDispatcher d;
    d.Regist("e", ab);
    d.Regist("e", a);
    d.Regist("e", ab);
    d.DispatchEvent("e");
    EXPECT_EQ(calls.Take(), (Names{"A", "B", "A", "A", "B"}));
    // The list is A, B, A, A, B. The last place where A is directly followed by B is at the end,
    // so that pair goes and A, B, A remains.
    d.UnRegist("e", ab);
    d.DispatchEvent("e");
    EXPECT_EQ(calls.Take(), (Names{"A", "B", "A"}));
}

TEST(EventDispatcher, ChangesDuringADispatchApplyToTheNextOne) {
    Calls calls;
    EventDispatcher d;
    MyEventHandler late = calls.Named("late");
    MyEventHandler second = calls.Named("second");
    // Both changes are made while the list is being called: "late" must not join this round, and
    // "second" must still get its turn although it was just removed.
    d.Regist("e", [&](const MyEventHandler::Args&) {
        calls.log.push_back("first");
        d.Regist("e", late);
        d.UnRegist("e", second);
    });
    d.Regist("e", second);
    d.DispatchEvent("e");
    EXPECT_EQ(calls.Take(), (Names{"first", "second"}));

    // Drops the handlers of the first part, which would otherwise mix into the next log.
    d.ClearEvents("e");
    d.Regist("e", [&](const MyEventHandler::Args&) {
        calls.log.push_back("clears");
        d.ClearEvents("e");  // drops the list this dispatch is walking
    });
    d.Regist("e", calls.Named("still called"));
    d.DispatchEvent("e");
    // Finds no handlers left, so the two dispatches together give one pair of names.
    d.DispatchEvent("e");
    EXPECT_EQ(calls.Take(), (Names{"clears", "still called"}));
}

TEST(EventDispatcher, AFailingHandlerEndsTheDispatchAndIsLogged) {
    Testing::LogCapture log;
    Calls calls;
    EventDispatcher d;
    // The handlers on either side of the throwing one show where the dispatch stops: "before" is
    // logged, "after" is not.
    d.Regist("plain", calls.Named("before"));
    d.Regist("plain", [](const MyEventHandler::Args&) { throw std::runtime_error("boom"); });
    d.Regist("plain", calls.Named("after"));
    // This error brings its own trace, which must be used in place of the dispatcher's.
    d.Regist("traced", [](const MyEventHandler::Args&) {
        throw Engine::TracedError("bad value", "  at f (x.lua:3)\n");
    });
    // Not derived from std::exception, so there is no message to read and the log says "unknown
    // exception".
    d.Regist("odd", [](const MyEventHandler::Args&) { throw 42; });

    EXPECT_NO_THROW(d.DispatchEvent("plain"));
    EXPECT_NO_THROW(d.DispatchEvent("traced"));
    EXPECT_NO_THROW(d.DispatchEvent("odd"));
    EXPECT_EQ(calls.Take(), Names{"before"});

    std::vector<std::string> errors;
    for (const auto& e : log.entries()) {
        if (e.type == Engine::LogType::Error) errors.push_back(e.text);
    }
    ASSERT_EQ(errors.size(), 3u);
    // The trace of the dispatch that caught it, since a plain exception carries none.
    EXPECT_EQ(errors[0].rfind("DispatchEvent Error, Event:plain, Error:boom,   at ", 0), 0u) << errors[0];
    EXPECT_NE(errors[0].find("EventDispatcher"), std::string::npos) << errors[0];
    // The whole text can be compared here because the trace is fixed; its final line break is gone
    // from the entry.
    EXPECT_EQ(errors[1], "DispatchEvent Error, Event:traced, Error:bad value,   at f (x.lua:3)");
    // A search from the end limited to position 0 is a prefix test; the trace after the prefix
    // varies.
    EXPECT_EQ(errors[2].rfind("DispatchEvent Error, Event:odd, Error:unknown exception, ", 0), 0u)
        << errors[2];
}

TEST(EventDispatcher, TheSharedDispatcherIsOneAndNewOnesAreApart) {
    Calls calls;
    // The shared instance lives across tests, so subscriptions made earlier in the process are
    // dropped first.
    EventDispatcher::ResetForTests();
    EventDispatcher& shared = EventDispatcher::instance();
    EXPECT_EQ(&shared, &EventDispatcher::instance());
    EventDispatcher own;
    shared.Regist("e", calls.Named("shared"));
    own.Regist("e", calls.Named("own"));
    shared.DispatchEvent("e");
    EXPECT_EQ(calls.Take(), Names{"shared"});
    EventDispatcher::ResetForTests();
    // The instance is fetched again after the reset; the handler named "shared" must no longer be
    // called.
    EventDispatcher::instance().DispatchEvent("e");
    EXPECT_TRUE(calls.Take().empty());
}

}  // namespace
