#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/ComponentFields.h"
#include "engine/core/Math.h"

namespace Engine {

enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };

// How big a canvas's layout units are on the screen. Layouts are authored at a reference resolution;
// with ScaleWithScreenSize the canvas scales by the screen's width, its height, or a blend of the two
// (matchWidthOrHeight 0: width, 1: height), blended in log space so that halving one side and
// doubling the other cancel out.
class CanvasScaler : public Behaviour {
public:
    ScaleMode uiScaleMode() const { return m_mode; }
    void SetUiScaleMode(ScaleMode m) {
        m_mode = m;
        Refit();
    }
    float scaleFactor() const { return m_scaleFactor; }
    void SetScaleFactor(float s) {
        m_scaleFactor = s;
        Refit();
    }
    Vector2 referenceResolution() const { return m_reference; }
    void SetReferenceResolution(Vector2 r) {
        m_reference = r;
        Refit();
    }
    float matchWidthOrHeight() const { return m_match; }
    void SetMatchWidthOrHeight(float m) {
        m_match = m;
        Refit();
    }

    // The scale for a target of this size; never zero, negative or not a number.
    float ScaleFor(Vector2 screen) const;

    static void Fields(FieldTable<CanvasScaler>& f);

protected:
    void OnEnable() override { Refit(); }
    void OnDisable() override { Refit(); }

private:
    // The canvas beside it takes a changed scale at once, not at the next frame.
    void Refit();

    ScaleMode m_mode = ScaleMode::ConstantPixelSize;
    float m_scaleFactor = 1;
    Vector2 m_reference{800, 600};
    float m_match = 0;
};

}  // namespace Engine
