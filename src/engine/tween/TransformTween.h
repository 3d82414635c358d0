#pragma once

#include "engine/core/Transform.h"
#include "engine/tween/TweenComponent.h"
#include "engine/tween/Tweens.h"

namespace Engine {

// A tween component over one property of its object's transform, read and written through the
// transform's own getter and setter: it moves the property to `to` (an offset when relative), from
// `from` when that is given, otherwise from where it is when the tween starts.
template <class V, V (Transform::*Get)() const, void (Transform::*Set)(V)>
class TransformTween : public TweenComponent {
public:
    void SetFrom(V from) {
        m_from = from;
        m_hasFrom = true;
    }
    void SetTo(V to) { m_to = to; }
    V from() const { return m_from; }
    V to() const { return m_to; }

protected:
    template <class T>
    static void ValueFields(FieldTable<T>& f) {
        AddCommonFields(f);
        f.Add("from", &TransformTween::SetFrom).Add("to", &TransformTween::SetTo);
    }

    Tween* Build() override {
        Ref<Transform> t(transform());
        if (m_hasFrom) ((*t).*Set)(m_from);
        return Tweens::To([t] { return ((*t).*Get)(); }, [t](V v) { ((*t).*Set)(v); }, m_to, duration())
            ->SetRelative(relative());
    }

private:
    V m_from{};
    V m_to{};
    bool m_hasFrom = false;
};

}  // namespace Engine
