#pragma once

#include "engine/core/Math.h"
#include "engine/tween/TweenComponent.h"

namespace Engine {

// Turns the local rotation (about the z axis, in degrees) of its object's transform to `to` (an offset when
// relative), from `from` when that is given, otherwise from where it is when the tween starts.
class TweenRotation final : public TweenComponent {
public:
    void SetFrom(float from) {
        m_from = from;
        m_hasFrom = true;
    }
    void SetTo(float to) { m_to = to; }
    float from() const { return m_from; }
    float to() const { return m_to; }

    static void Fields(FieldTable<TweenRotation>& f) {
        AddCommonFields(f);
        f.Add("from", &TweenRotation::SetFrom).Add("to", &TweenRotation::SetTo);
    }

protected:
    Tween* Build() override;

private:
    float m_from{};
    float m_to{};
    bool m_hasFrom = false;
};

}  // namespace Engine
