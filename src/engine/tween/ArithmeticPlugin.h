#pragma once

#include <memory>

#include "engine/tween/TweenPlugin.h"

namespace Engine {

// The plug-in of values that add, subtract and scale by a float (float, Vector2, Vector3).
template <class T>
class ArithmeticPlugin final : public TweenPlugin<T> {
public:
    T Change(const T& start, const T& end) const override { return end - start; }
    T Offset(const T& value, const T& change, float times) const override { return value + change * times; }

    static std::shared_ptr<const TweenPlugin<T>> Shared() {
        static const auto plugin = std::make_shared<const ArithmeticPlugin<T>>();
        return plugin;
    }
};

}  // namespace Engine
