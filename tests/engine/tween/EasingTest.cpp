/*
 * Checks the easing curves as pure functions from a time to a progress value. A table of
 * hand-computed samples pins the shape of the curves, and a walk over kEaseNames checks the
 * properties its entries share: exact ends, clamped input and names that convert back. Two further
 * tests cover the symmetry of the in-out curves and the optional overshoot argument. No player or
 * frame is needed, as Evaluate is given everything it uses.
 */
#include "engine/tween/Easing.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using Engine::Ease;
using Engine::Easing;

// One sample of a curve: the input time and the value expected there. A curve may appear several
// times, so that its separate branches are each sampled.
struct Point {
    Ease ease;
    float t;
    float expected;
};

// Values worked out by hand from each curve's formula.
const Point kPoints[] = {
    {Ease::Linear, 0.3f, 0.3f},
    {Ease::InSine, 0.5f, 0.29289322f},      // 1 - cos(pi/4)
    {Ease::OutSine, 0.5f, 0.70710678f},     // sin(pi/4)
    {Ease::InOutSine, 0.25f, 0.14644661f},  // (1 - cos(pi/4)) / 2
    {Ease::InQuad, 0.5f, 0.25f},
    {Ease::OutQuad, 0.5f, 0.75f},
    {Ease::InOutQuad, 0.25f, 0.125f},
    {Ease::InOutQuad, 0.75f, 0.875f},
    {Ease::InCubic, 0.5f, 0.125f},
    {Ease::OutCubic, 0.5f, 0.875f},
    {Ease::InOutCubic, 0.25f, 0.0625f},
    {Ease::InQuart, 0.5f, 0.0625f},
    {Ease::OutQuart, 0.5f, 0.9375f},
    {Ease::InOutQuart, 0.75f, 0.96875f},
    {Ease::InQuint, 0.5f, 0.03125f},
    {Ease::OutQuint, 0.5f, 0.96875f},
    {Ease::InOutQuint, 0.75f, 0.984375f},
    {Ease::InExpo, 0.5f, 0.03125f},  // 2^-5
    {Ease::OutExpo, 0.5f, 0.96875f},
    {Ease::InOutExpo, 0.25f, 0.015625f},  // 2^-5 / 2
    {Ease::InCirc, 0.5f, 0.13397460f},    // 1 - sqrt(3/4)
    {Ease::OutCirc, 0.5f, 0.86602540f},
    {Ease::InOutCirc, 0.25f, 0.066987298f},
    {Ease::InBack, 0.5f, -0.0876975f},      // 2.70158/8 - 1.70158/4: dips below the start
    {Ease::OutBack, 0.5f, 1.0876975f},      // and swings past the end
    {Ease::InOutBack, 0.25f, -0.0996818f},  // c = 1.70158 * 1.525: (0.25 ((c + 1) / 2 - c)) / 2
    {Ease::OutElastic, 0.5f, 1.015625f},    // 2^-5 sin(4.25 * 2pi/3) + 1 = 2^-5 * 0.5 + 1
    {Ease::InElastic, 0.5f, -0.015625f},
    {Ease::OutBounce, 0.5f, 0.765625f},  // second arc: 7.5625 (0.5 - 1.5/2.75)^2 + 0.75
    {Ease::OutBounce, 0.2f, 0.3025f},    // first arc: 7.5625 * 0.04
    {Ease::InBounce, 0.5f, 0.234375f},
    {Ease::InOutBounce, 0.25f, 0.1171875f},
};

TEST(EasingTest, CurvesPassThroughTheirKnownPoints) {
    for (const Point& p : kPoints) {
        // The tolerance leaves room for float rounding in the powers, roots and sines, and is
        // still far smaller than the difference between neighbouring powers: InQuart and InQuint
        // at 0.5 are 0.0625 and 0.03125.
        EXPECT_NEAR(Easing::Evaluate(p.ease, p.t), p.expected, 2e-6f)
            << Engine::NameOf(Engine::kEaseNames, p.ease) << " at " << p.t;
    }
}

TEST(EasingTest, EveryCurveStartsAtZeroEndsAtOneAndClampsItsInput) {
    // Looping over the name table means that a curve added there is tested without a change here.
    for (const auto& row : Engine::kEaseNames) {
        SCOPED_TRACE(row.name);
        // The ends are compared exactly, because a tween that finishes must land on its end value
        // without a rounding remainder.
        EXPECT_EQ(Easing::Evaluate(row.value, 0), 0.0f);
        EXPECT_EQ(Easing::Evaluate(row.value, 1), 1.0f);
        EXPECT_EQ(Easing::Evaluate(row.value, -3), 0.0f);
        EXPECT_EQ(Easing::Evaluate(row.value, 7), 1.0f);
        // NaN fails every ordered comparison, so a plain clamp can let it through. The expected
        // answer is the start of the curve.
        EXPECT_EQ(Easing::Evaluate(row.value, std::numeric_limits<float>::quiet_NaN()), 0.0f);
        // Names read back to their value, so templates can name every curve.
        EXPECT_EQ(Engine::ValueOf(Engine::kEaseNames, row.name), row.value);
    }
}

TEST(EasingTest, InOutCurvesAreSymmetricAboutTheMiddle) {
    const Ease inOut[] = {Ease::InOutSine,    Ease::InOutQuad,  Ease::InOutCubic, Ease::InOutQuart,
                          Ease::InOutQuint,   Ease::InOutExpo,  Ease::InOutCirc,  Ease::InOutBack,
                          Ease::InOutElastic, Ease::InOutBounce};
    for (Ease e : inOut) {
        SCOPED_TRACE(Engine::NameOf(Engine::kEaseNames, e));
        // Symmetry about the middle means f(t) + f(1 - t) = 1, which puts f(0.5) at 0.5. InOutQuad
        // shows it in the table above: 0.125 at 0.25 and 0.875 at 0.75.
        EXPECT_NEAR(Easing::Evaluate(e, 0.5f), 0.5f, 1e-6f);
        for (float t : {0.1f, 0.3f, 0.45f})
            EXPECT_NEAR(Easing::Evaluate(e, t) + Easing::Evaluate(e, 1 - t), 1.0f, 1e-5f) << t;
    }
}

TEST(EasingTest, OvershootWidensTheBackSwing) {
    // The curve is (c + 1) t^3 - c t^2 with overshoot c. At 0.5, c = 3 gives 4/8 - 3/4 = -0.25,
    // deeper than the -0.0877 of the default.
    EXPECT_LT(Easing::Evaluate(Ease::InBack, 0.5f, 3.0f), Easing::Evaluate(Ease::InBack, 0.5f));
    EXPECT_NEAR(Easing::Evaluate(Ease::InBack, 0.5f, 0.0f), 0.125f, 1e-6f);  // no overshoot: a cubic
}

}  // namespace
