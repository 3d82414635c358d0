/*
 * Checks that the generator repeats its sequence for a given seed and keeps ints and floats within
 * their bounds. Its state is static, so a test that needs repeatable draws calls InitState first.
 */
#include "engine/core/Random.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <vector>

using Engine::Random;

namespace {

// Mixes all three kinds of draw, 48 values in all. Ints below 1000 convert to float exactly, so
// comparing the vectors is exact.
std::vector<float> Draws(std::uint32_t seed) {
    Random::InitState(seed);
    std::vector<float> out;
    for (int i = 0; i < 16; ++i) {
        out.push_back(Random::value());
        out.push_back(static_cast<float>(Random::Range(0, 1000)));
        out.push_back(Random::Range(-2.0f, 2.0f));
    }
    return out;
}

TEST(Random, SameSeedSameSequence) {
    const std::vector<float> first = Draws(1234);
    EXPECT_EQ(Draws(1234), first);
    EXPECT_NE(Draws(1235), first);
}

TEST(Random, IntRangeStaysInsideAndReachesBothEnds) {
    Random::InitState(7);
    struct Case {
        int min, max;
    };
    for (const Case c : {Case{0, 2}, Case{-3, 4}, Case{10, 11}, Case{INT_MAX - 2, INT_MAX}}) {
        std::set<int> seen;
        for (int i = 0; i < 2000; ++i) {
            const int v = Random::Range(c.min, c.max);
            ASSERT_GE(v, c.min);
            ASSERT_LT(v, c.max);
            seen.insert(v);
        }
        // The upper bound is exclusive, so -3..4 must yield 7 different values and 10..11 just
        // one.
        EXPECT_EQ(seen.size(), static_cast<std::size_t>(c.max - c.min)) << c.min << ".." << c.max;
    }
    for (int i = 0; i < 2000; ++i) {
        // The width of this range does not fit in an int.
        const int v = Random::Range(INT_MIN, INT_MAX);
        ASSERT_LT(v, INT_MAX);
    }
}

TEST(Random, EmptyIntRangeGivesMin) {
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(Random::Range(5, 5), 5);
        // A reversed int range counts as empty and gives its first argument.
        EXPECT_EQ(Random::Range(5, -5), 5);
        EXPECT_EQ(Random::Range(INT_MAX, INT_MIN), INT_MAX);
    }
}

TEST(Random, FloatsStayInsideInclusiveBounds) {
    Random::InitState(99);
    for (int i = 0; i < 5000; ++i) {
        const float v = Random::value();
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, 1.0f);
        const float r = Random::Range(-1.5f, 2.5f);
        ASSERT_GE(r, -1.5f);
        ASSERT_LE(r, 2.5f);
        // The width, twice FLT_MAX, would overflow to infinity in float arithmetic.
        const float wide = Random::Range(-FLT_MAX, FLT_MAX);
        ASSERT_TRUE(wide >= -FLT_MAX && wide <= FLT_MAX) << wide;
        // Unlike ints, reversed float bounds still span the range between them.
        const float reversed = Random::Range(3.0f, 1.0f);
        ASSERT_GE(reversed, 1.0f);
        ASSERT_LE(reversed, 3.0f);
    }
    EXPECT_EQ(Random::Range(2.0f, 2.0f), 2.0f);
}

}  // namespace
