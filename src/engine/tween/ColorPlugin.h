#pragma once

#include <memory>

#include "engine/core/Math.h"
#include "engine/tween/TweenPlugin.h"

namespace Engine {

// Colours move channel by channel in RGBA. The alpha-only form fades: it moves alpha alone and writes
// the target's current red, green and blue back untouched, so a colour tween elsewhere is not undone.
class ColorPlugin final : public TweenPlugin<Color> {
public:
    explicit ColorPlugin(bool alphaOnly = false) : m_alphaOnly(alphaOnly) {}

    bool alphaOnly() const { return m_alphaOnly; }

    Color Change(const Color& start, const Color& end) const override;
    Color Offset(const Color& value, const Color& change, float times) const override;
    bool mergesWithCurrent() const override { return m_alphaOnly; }
    Color Merge(const Color& current, const Color& value) const override;

    static std::shared_ptr<const TweenPlugin<Color>> Shared(bool alphaOnly = false);

private:
    bool m_alphaOnly;
};

}  // namespace Engine
