/*
 * Turns a tween's linear progress into eased progress. Evaluate cleans the input and settles both
 * ends itself, so the formulas in Eval run only for progress strictly between 0 and 1. They work
 * in double, and the result is narrowed to float once at the end.
 */
#include "engine/tween/Easing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Engine {

namespace {

constexpr double kPi = std::numbers::pi;

// Four arcs of one parabola, split at about 0.364, 0.727 and 0.909. The later arcs are shifted to
// their own centre and raised so that neighbours meet at 1. At t = 0.5 the second arc applies:
// 7.5625 * 0.04545² + 0.75 = 0.765625.
double OutBounce(double t) {
    constexpr double n = 7.5625;
    constexpr double d = 2.75;
    if (t < 1 / d) return n * t * t;
    if (t < 2 / d) {
        t -= 1.5 / d;
        return n * t * t + 0.75;
    }
    if (t < 2.5 / d) {
        t -= 2.25 / d;
        return n * t * t + 0.9375;
    }
    t -= 2.625 / d;
    return n * t * t + 0.984375;
}

// The in-out form of a power curve: the in curve over the first half, mirrored over the second.
double InOutPower(double t, double power) {
    // The factor 2^(power - 1) makes both halves meet at 0.5. With power 3, t = 0.25 gives 4 *
    // 0.015625 = 0.0625 and t = 0.75 gives 1 - 0.125 / 2 = 0.9375.
    return t < 0.5 ? std::pow(2, power - 1) * std::pow(t, power) : 1 - std::pow(-2 * t + 2, power) / 2;
}

double Eval(Ease ease, double t, double s) {
    switch (ease) {
        case Ease::Linear:
        case Ease::Custom:
            return t;
        case Ease::InSine:
            return 1 - std::cos(t * kPi / 2);
        case Ease::OutSine:
            return std::sin(t * kPi / 2);
        case Ease::InOutSine:
            return -(std::cos(kPi * t) - 1) / 2;
        case Ease::InQuad:
            return t * t;
        case Ease::OutQuad:
            return 1 - (1 - t) * (1 - t);
        case Ease::InOutQuad:
            return InOutPower(t, 2);
        case Ease::InCubic:
            return t * t * t;
        case Ease::OutCubic:
            return 1 - std::pow(1 - t, 3);
        case Ease::InOutCubic:
            return InOutPower(t, 3);
        case Ease::InQuart:
            return std::pow(t, 4);
        case Ease::OutQuart:
            return 1 - std::pow(1 - t, 4);
        case Ease::InOutQuart:
            return InOutPower(t, 4);
        case Ease::InQuint:
            return std::pow(t, 5);
        case Ease::OutQuint:
            return 1 - std::pow(1 - t, 5);
        case Ease::InOutQuint:
            return InOutPower(t, 5);
        case Ease::InExpo:
            // The exponential never reaches zero, being 2^-10 at t = 0, so the start needs its own
            // case; OutExpo has the same gap at its end.
            return t <= 0 ? 0 : std::pow(2, 10 * t - 10);
        case Ease::OutExpo:
            return t >= 1 ? 1 : 1 - std::pow(2, -10 * t);
        case Ease::InOutExpo:
            if (t <= 0) return 0;
            if (t >= 1) return 1;
            return t < 0.5 ? std::pow(2, 20 * t - 10) / 2 : (2 - std::pow(2, -20 * t + 10)) / 2;
        case Ease::InCirc:
            // The circle formulas need t within 0..1, or the square root would get a negative
            // argument.
            return 1 - std::sqrt(1 - t * t);
        case Ease::OutCirc:
            return std::sqrt(1 - (t - 1) * (t - 1));
        case Ease::InOutCirc:
            return t < 0.5 ? (1 - std::sqrt(1 - 4 * t * t)) / 2
                           : (std::sqrt(1 - (-2 * t + 2) * (-2 * t + 2)) + 1) / 2;
        case Ease::InBack:
            // The squared term wins early on and pulls the curve below zero: with s = 1.70158, t =
            // 0.5 gives about -0.088.
            return (s + 1) * t * t * t - s * t * t;
        case Ease::OutBack:
            return 1 + (s + 1) * std::pow(t - 1, 3) + s * std::pow(t - 1, 2);
        case Ease::InOutBack: {
            // Each half is drawn at half height, which would shrink the swing. With the default
            // overshoot, this factor brings the dip back to about 0.1, the same as InBack.
            const double c = s * 1.525;
            return t < 0.5 ? (std::pow(2 * t, 2) * ((c + 1) * 2 * t - c)) / 2
                           : (std::pow(2 * t - 2, 2) * ((c + 1) * (t * 2 - 2) + c) + 2) / 2;
        }
        case Ease::InElastic:
            if (t <= 0) return 0;
            if (t >= 1) return 1;
            return -std::pow(2, 10 * t - 10) * std::sin((t * 10 - 10.75) * (2 * kPi / 3));
        case Ease::OutElastic:
            if (t <= 0) return 0;
            if (t >= 1) return 1;
            // A sine that dies away around 1, with a period of 0.3 in t: at t = 0.1 it gives 0.5 *
            // sin(pi / 6) + 1 = 1.25. InElastic is its mirror image.
            return std::pow(2, -10 * t) * std::sin((t * 10 - 0.75) * (2 * kPi / 3)) + 1;
        case Ease::InOutElastic: {
            if (t <= 0) return 0;
            if (t >= 1) return 1;
            const double c = 2 * kPi / 4.5;
            return t < 0.5 ? -(std::pow(2, 20 * t - 10) * std::sin((20 * t - 11.125) * c)) / 2
                           : (std::pow(2, -20 * t + 10) * std::sin((20 * t - 11.125) * c)) / 2 + 1;
        }
        case Ease::InBounce:
            return 1 - OutBounce(1 - t);
        case Ease::OutBounce:
            return OutBounce(t);
        case Ease::InOutBounce:
            // Each half runs a whole bounce at double speed and half height: t = 0.25 gives (1 -
            // 0.765625) / 2, about 0.117.
            return t < 0.5 ? (1 - OutBounce(1 - 2 * t)) / 2 : (1 + OutBounce(2 * t - 1)) / 2;
    }
    // An Ease value outside the enumerators lands here and behaves as linear.
    return t;
}

}  // namespace

float Easing::Evaluate(Ease ease, float t, float overshoot) {
    // NaN progress (a broken custom clock) reads as the start rather than spreading through values.
    double x = std::isnan(t) ? 0.0 : std::clamp(static_cast<double>(t), 0.0, 1.0);
    // The ends are exact whatever rounding the curve's formula does on the way.
    if (x <= 0) return 0;
    if (x >= 1) return 1;
    return static_cast<float>(Eval(ease, x, overshoot));
}

}  // namespace Engine
