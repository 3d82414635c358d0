#include <gtest/gtest.h>

#include <limits>

#include "engine/core/Math.h"

namespace {

using Engine::Approximately;
using Engine::SmoothDamp;

constexpr float kInf = std::numeric_limits<float>::infinity();

// Values worked by hand from the spring's step: omega = 2 / smoothTime, x = omega dt,
// decay = 1 / (1 + x + 0.48 x^2 + 0.235 x^3).
TEST(MathSmoothDamp, OneStepMatchesTheWorkedValues) {
    struct Case {
        float current, target, velocity, smoothTime, maxSpeed, dt;
        float out, velocityAfter;
    };
    const Case cases[] = {
        {0, 10, 0, 1, kInf, 0.1f, 0.1726341f, 3.2757886f},
        // The speed limit caps the change at maxSpeed * smoothTime = 10: the same step as above.
        {0, 100, 0, 1, 10, 0.1f, 0.1726341f, 3.2757886f},
        {10, 0, 0, 0.3f, kInf, 1.0f / 30, 9.7894876f, -11.8660455f},
        // Fast enough to pass the target in one step: it stops there, at rest.
        {9.99f, 10, 100, 0.3f, kInf, 0.1f, 10, 0},
    };
    for (const Case& c : cases) {
        float v = c.velocity;
        const float out = SmoothDamp(c.current, c.target, v, c.smoothTime, c.maxSpeed, c.dt);
        EXPECT_NEAR(out, c.out, 1e-4f) << c.current << " -> " << c.target;
        EXPECT_NEAR(v, c.velocityAfter, 1e-3f) << c.current << " -> " << c.target;
    }
}

TEST(MathSmoothDamp, SettlesWithoutOvershootAndIgnoresAnEmptyStep) {
    float current = 500, v = 0;
    for (int i = 0; i < 30; ++i) {
        const float next = SmoothDamp(current, 20, v, 0.3f, kInf, 1.0f / 30);
        EXPECT_LE(next, current);
        EXPECT_GE(next, 20);
        current = next;
    }
    EXPECT_NEAR(current, 24.72217f, 1e-3f);  // one second in, worked step by step
    EXPECT_NEAR(v, -27.37488f, 1e-2f);
    for (int i = 0; i < 300; ++i)
        current = SmoothDamp(current, 20, v, 0.3f, kInf, 1.0f / 30);
    EXPECT_NEAR(current, 20, 1e-4f);

    float still = 3;
    EXPECT_EQ(SmoothDamp(7, 20, still, 0.3f, kInf, 0), 7);
    EXPECT_EQ(still, 3);
}

TEST(MathApproximately, ToleranceIsRelativeWithAFloorNearZero) {
    struct Case {
        float a, b;
        bool same;
    };
    const Case cases[] = {
        {1, 1, true},
        {1, 1.0000001f, true},
        {1, 1.00001f, false},
        {1e6f, 1e6f + 0.5f, true},  // a millionth of a million
        {1e6f, 1e6f + 2, false},
        {-3, 3, false},
        {0, 0, true},
        {0, 1e-44f, true},  // within eight of the smallest float
        {0, 2e-44f, false},
        {0, 1e-30f, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Approximately(c.a, c.b), c.same) << c.a << " vs " << c.b;
        EXPECT_EQ(Approximately(c.b, c.a), c.same) << c.b << " vs " << c.a;
    }
}

}  // namespace
