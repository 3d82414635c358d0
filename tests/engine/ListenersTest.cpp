/*
 * Checks how a listener list removes entries, by predicate or by id, and what that does to calls
 * under way. Tagged listeners append their letter to a string, so the string shows who was called
 * and in which order.
 */
#include "engine/core/Listeners.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A listener that says who it is, so a test can find it again by what it wraps.
struct Tagged {
    char tag;
    std::string* out;
    void operator()() const { *out += tag; }
};

using List = Engine::Listeners<void()>;

// target gives null when the function wraps another type, such as a lambda, so those never match.
bool HasTag(const List::Fn& fn, char tag) {
    const Tagged* t = fn.target<Tagged>();
    return t && t->tag == tag;
}

TEST(Listeners, RemoveFirstTakesOnlyTheFirstMatchAndKeepsTheOrder) {
    struct Case {
        const char* added;
        char removed;
        bool found;
        const char* calledAfter;
    };
    // In "abab" without 'a', only the leading one goes and "bab" is called.
    const Case cases[] = {
        {"abc", 'b', true, "ac"}, {"abab", 'a', true, "bab"}, {"abc", 'z', false, "abc"},
        {"", 'a', false, ""},     {"a", 'a', true, ""},       {"bca", 'a', true, "bc"},
    };
    for (const Case& c : cases) {
        List list;
        std::string out;
        for (const char* p = c.added; *p; ++p)
            list.Add(Tagged{*p, &out});
        EXPECT_EQ(list.RemoveFirst([&](const List::Fn& fn) { return HasTag(fn, c.removed); }), c.found)
            << c.added << " - " << c.removed;
        list.Invoke();
        EXPECT_EQ(out, c.calledAfter) << c.added << " - " << c.removed;
    }
}

// The first listener removes 'b' while the list is being called: that call still gives "1b", the
// second only "1".
TEST(Listeners, RemovalDuringACallAppliesToTheNextCall) {
    List list;
    std::string out;
    list.Add([&] {
        out += '1';
        list.RemoveFirst([](const List::Fn& fn) { return HasTag(fn, 'b'); });
    });
    list.Add(Tagged{'b', &out});
    list.Invoke();
    list.Invoke();
    EXPECT_EQ(out, "1b1");
}

TEST(Listeners, IdsStayValidAroundARemovalByPredicate) {
    List list;
    std::string out;
    list.Add(Tagged{'a', &out});
    Engine::ListenerId b = list.Add(Tagged{'b', &out});
    list.Add(Tagged{'c', &out});
    ASSERT_TRUE(list.RemoveFirst([](const List::Fn& fn) { return HasTag(fn, 'a'); }));
    EXPECT_TRUE(list.Remove(b));
    // An id works once; a repeated removal reports false.
    EXPECT_FALSE(list.Remove(b));
    list.Invoke();
    EXPECT_EQ(out, "c");
    list.RemoveFirst([](const List::Fn& fn) { return HasTag(fn, 'c'); });
    EXPECT_TRUE(list.empty());
}

}  // namespace
