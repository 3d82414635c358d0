/*
 * Tests the registry that makes services on first use and resets them newest first. The helper
 * types append a letter to a shared trace when they are destroyed or reset, so one string shows
 * the order of a whole reset. The fixture starts each test with an empty registry and an empty
 * trace.
 */
#include "engine/core/Services.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using Engine::Services;

// What the resets did, in order.
std::string g_trace;

// The letter makes each instantiation a type of its own, and so a separate service. The count
// `made` is not cleared between tests, so a test compares it with an earlier reading.
template <char Name>
struct Counted {
    Counted() { ++made; }
    ~Counted() { g_trace += Name; }
    int value = 0;
    static inline int made = 0;
};
using A = Counted<'a'>;
using B = Counted<'b'>;
using C = Counted<'c'>;

// Needs A while it is made: A is then older, and outlives it in a reset.
struct NeedsA {
    NeedsA() { Services::Get<A>().value += 1; }
    ~NeedsA() { g_trace += 'n'; }
};

// Its destructor makes C, as a teardown that reads another service would.
struct MakesCOnReset {
    // The new service appears while the reset is already running.
    ~MakesCOnReset() {
        g_trace += 'm';
        Services::Get<C>();
    }
};

// A service whose reset makes it again, every time.
struct Stubborn {
    // Dropping and making itself anew leaves an entry behind after each reset, so the registry
    // never becomes empty.
    static void Reset() {
        Services::Drop<Stubborn>();
        Services::Get<Stubborn>([] { return new Stubborn(); }, &Reset);
    }
};

// A service that keeps its own state and stays after its reset.
int g_keptState = 0;
void ResetKept() {
    g_keptState = 0;
    g_trace += 'k';
}
// Its address is the key; the value is not used.
const char g_keptKey = 0;

class ServicesTest : public ::testing::Test {
protected:
    // The reset comes first because destroying leftover services writes to the trace.
    void SetUp() override {
        Engine::Services::ResetForTests();
        g_trace.clear();
    }
    void TearDown() override {
        // A kept service survives a reset, so it has to be withdrawn or it would stay for the next
        // test. This also runs after tests that never enlisted it.
        Services::Withdraw(&g_keptKey);
        Engine::Services::ResetForTests();
    }
};

TEST_F(ServicesTest, AResetDestroysTheServicesNewestFirst) {
    Services::Get<A>();
    Services::Get<B>();
    Services::Get<C>();
    Engine::Services::ResetForTests();
    EXPECT_EQ(g_trace, "cba");
    EXPECT_EQ(Services::Find<A>(), nullptr);
    EXPECT_EQ(Services::Describe(), "");
}

TEST_F(ServicesTest, AServiceMadeWhileAnotherIsMadeOutlivesIt) {
    Services::Get<NeedsA>();
    // The list runs from oldest to newest, and 97 is the character code of 'a'.
    EXPECT_EQ(Services::Describe(),
              "(anonymous namespace)::Counted<(char)97>, (anonymous namespace)::NeedsA");
    Engine::Services::ResetForTests();
    EXPECT_EQ(g_trace, "na");
}

TEST_F(ServicesTest, AServiceMadeAfterAResetIsFresh) {
    const int before = A::made;
    Services::Get<A>().value = 7;
    EXPECT_EQ(&Services::Get<A>(), Services::Find<A>());
    // Three lookups, one of them by Find, made a single object.
    EXPECT_EQ(A::made, before + 1);
    Engine::Services::ResetForTests();
    EXPECT_EQ(Services::Get<A>().value, 0);
    EXPECT_EQ(A::made, before + 2);
}

TEST_F(ServicesTest, AResetOfNothingDoesNothing) {
    Engine::Services::ResetForTests();
    Engine::Services::ResetForTests();
    EXPECT_EQ(g_trace, "");
    EXPECT_EQ(Services::Describe(), "");
}

TEST_F(ServicesTest, AServiceMadeDuringAResetIsResetToo) {
    Services::Get<A>();
    Services::Get<MakesCOnReset>();
    Engine::Services::ResetForTests();
    // MakesCOnReset goes first and makes C, which is now the newest and so goes before the older
    // A.
    EXPECT_EQ(g_trace, "mca");
    EXPECT_EQ(Services::Find<C>(), nullptr);
}

TEST_F(ServicesTest, AServiceThatEveryResetMakesAgainIsReported) {
    Services::Get<Stubborn>([] { return new Stubborn(); }, &Stubborn::Reset);
    try {
        Engine::Services::ResetForTests();
        FAIL() << "no error";
    } catch (const std::logic_error& e) {
        EXPECT_NE(std::string(e.what()).find("Stubborn keeps making it again"), std::string::npos)
            << e.what();
    }
    // Without this the reset in TearDown would meet the same service and throw again.
    Services::Drop<Stubborn>();
}

TEST_F(ServicesTest, AKeptServiceIsResetEachTimeAndStaysInItsPlace) {
    Services::Get<A>();
    Services::Enlist(&g_keptKey, "kept", &ResetKept, Services::Lifetime::Kept);
    Services::Enlist(&g_keptKey, "kept", &ResetKept, Services::Lifetime::Kept);  // once is enough
    Services::Get<B>();
    g_keptState = 3;
    Engine::Services::ResetForTests();
    // B is newer than the kept service and A older. A second entry for the same key would have
    // added another 'k'.
    EXPECT_EQ(g_trace, "bka");
    EXPECT_EQ(g_keptState, 0);
    EXPECT_EQ(Services::Describe(), "kept");
    Engine::Services::ResetForTests();
    EXPECT_EQ(g_trace, "bkak");
}

TEST_F(ServicesTest, ASingleResetTakesTheServiceOutOfTheWorldReset) {
    Services::Get<A>([] { return new A(); },
                     [] {
                         g_trace += 'r';
                         Services::Drop<A>();
                     });
    Services::Get<B>();
    Services::Drop<A>();
    // Drop destroys the object without calling the reset given to Get, or there would be an 'r'
    // here.
    EXPECT_EQ(g_trace, "a");
    Engine::Services::ResetForTests();
    EXPECT_EQ(g_trace, "ab");
}

}  // namespace
