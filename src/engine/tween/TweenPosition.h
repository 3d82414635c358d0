#pragma once

#include "engine/core/Math.h"
#include "engine/tween/TweenComponent.h"

namespace Engine {

// Moves the local position of its object's transform to `to` (an offset when relative), from `from` when
// that is given, otherwise from where it is when the tween starts.
class TweenPosition final : public TweenComponent {
public:
    void SetFrom(Vector3 from) {
        m_from = from;
        m_hasFrom = true;
    }
    void SetTo(Vector3 to) { m_to = to; }
    Vector3 from() const { return m_from; }
    Vector3 to() const { return m_to; }

    static void Fields(FieldTable<TweenPosition>& f) {
        AddCommonFields(f);
        f.Add("from", &TweenPosition::SetFrom).Add("to", &TweenPosition::SetTo);
    }

protected:
    Tween* Build() override;

private:
    Vector3 m_from{};
    Vector3 m_to{};
    bool m_hasFrom = false;
};

}  // namespace Engine
