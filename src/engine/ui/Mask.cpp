#include "engine/ui/Mask.h"

#include "engine/core/GameObject.h"
#include "engine/ui/Graphic.h"

namespace Engine {

void Mask::SetShowMaskGraphic(bool v) {
    if (v == m_showMaskGraphic) return;
    m_showMaskGraphic = v;
    Repaint();
}

// What the children show follows from their cut places, which the canvas compares on its own; the
// mask's own graphics only change how they look.
void Mask::Repaint() {
    for (Graphic* g : gameObject()->GetComponents<Graphic>())
        g->SetVerticesDirty();
}

void Mask::OnEnable() {
    ++s_enabled;
    Repaint();
}

void Mask::OnDisable() {
    --s_enabled;
    Repaint();
}

void Mask::Fields(FieldTable<Mask>& f) {
    f.Add("showMaskGraphic", &Mask::SetShowMaskGraphic);
}

}  // namespace Engine
