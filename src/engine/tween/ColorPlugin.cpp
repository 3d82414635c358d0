/*
 * Supplies the colour arithmetic of a tween: a difference between two colours, a scaled step along
 * it, and a merge with the target's present colour. The alpha-only flag alters the first and last
 * of these.
 */
#include "engine/tween/ColorPlugin.h"

namespace Engine {

Color ColorPlugin::Change(const Color& start, const Color& end) const {
    if (m_alphaOnly) return {0, 0, 0, end.a - start.a};
    return {end.r - start.r, end.g - start.g, end.b - start.b, end.a - start.a};
}

Color ColorPlugin::Offset(const Color& value, const Color& change, float times) const {
    // Nothing is clamped: 0.2 with a change of 0.6 at 1.5 times gives 1.1.
    return {value.r + change.r * times, value.g + change.g * times, value.b + change.b * times,
            value.a + change.a * times};
}

Color ColorPlugin::Merge(const Color& current, const Color& value) const {
    if (!m_alphaOnly) return value;
    return {current.r, current.g, current.b, value.a};
}

std::shared_ptr<const TweenPlugin<Color>> ColorPlugin::Shared(bool alphaOnly) {
    static const auto rgba = std::make_shared<const ColorPlugin>(false);
    static const auto alpha = std::make_shared<const ColorPlugin>(true);
    return alphaOnly ? alpha : rgba;
}

}  // namespace Engine
