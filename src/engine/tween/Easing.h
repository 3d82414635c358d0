#pragma once

#include <functional>

#include "engine/core/EnumNames.h"

namespace Engine {

// How a tween's progress maps to its value: linear, or one of the usual curve families, each easing
// in (slow start), out (slow end) or both.
enum class Ease {
    Linear,
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InQuint,
    OutQuint,
    InOutQuint,
    InExpo,
    OutExpo,
    InOutExpo,
    InCirc,
    OutCirc,
    InOutCirc,
    InBack,
    OutBack,
    InOutBack,
    InElastic,
    OutElastic,
    InOutElastic,
    InBounce,
    OutBounce,
    InOutBounce,
    // A function given by the caller (SetEase with an EaseFunction).
    Custom,
};

inline constexpr EnumName<Ease> kEaseNames[] = {
    {Ease::Linear, "Linear"},           {Ease::InSine, "InSine"},
    {Ease::OutSine, "OutSine"},         {Ease::InOutSine, "InOutSine"},
    {Ease::InQuad, "InQuad"},           {Ease::OutQuad, "OutQuad"},
    {Ease::InOutQuad, "InOutQuad"},     {Ease::InCubic, "InCubic"},
    {Ease::OutCubic, "OutCubic"},       {Ease::InOutCubic, "InOutCubic"},
    {Ease::InQuart, "InQuart"},         {Ease::OutQuart, "OutQuart"},
    {Ease::InOutQuart, "InOutQuart"},   {Ease::InQuint, "InQuint"},
    {Ease::OutQuint, "OutQuint"},       {Ease::InOutQuint, "InOutQuint"},
    {Ease::InExpo, "InExpo"},           {Ease::OutExpo, "OutExpo"},
    {Ease::InOutExpo, "InOutExpo"},     {Ease::InCirc, "InCirc"},
    {Ease::OutCirc, "OutCirc"},         {Ease::InOutCirc, "InOutCirc"},
    {Ease::InBack, "InBack"},           {Ease::OutBack, "OutBack"},
    {Ease::InOutBack, "InOutBack"},     {Ease::InElastic, "InElastic"},
    {Ease::OutElastic, "OutElastic"},   {Ease::InOutElastic, "InOutElastic"},
    {Ease::InBounce, "InBounce"},       {Ease::OutBounce, "OutBounce"},
    {Ease::InOutBounce, "InOutBounce"}, {Ease::Custom, "Custom"},
};

// A caller's own curve: progress 0..1 in, eased progress out (0 at 0 and 1 at 1 by convention).
using EaseFunction = std::function<float(float)>;

class Easing {
public:
    // The eased progress at t (clamped to 0..1). Back and elastic curves leave 0..1 on the way;
    // every curve gives 0 at 0 and 1 at 1. `overshoot` is how far the back curves swing past.
    // Custom answers t: the function lives on the tween.
    static float Evaluate(Ease ease, float t, float overshoot = kDefaultOvershoot);

    static constexpr float kDefaultOvershoot = 1.70158f;
};

}  // namespace Engine
