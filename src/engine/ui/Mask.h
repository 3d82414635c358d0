#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/ComponentFields.h"

namespace Engine {

// Cuts the drawing and the raycasts of everything below its object to its own rectangle (in the
// canvas's pixels, the box around its corners). Masks inside masks cut to what both allow. Only
// maskable graphics are cut; one that turns `maskable` off draws whole and is hit whole. The mask's
// own graphics draw uncut, unless `showMaskGraphic` is off: then they still clip and take hits
// but show nothing, which is how a scroll view's viewport stays invisible.
class Mask : public Behaviour {
public:
    bool showMaskGraphic() const { return m_showMaskGraphic; }
    void SetShowMaskGraphic(bool v);

    static void Fields(FieldTable<Mask>& f);

    // How many masks are enabled on active objects: a canvas with none to find skips looking for them.
    static int enabledCount() { return s_enabled; }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void Repaint();
    bool m_showMaskGraphic = true;
    static inline int s_enabled = 0;  // main thread only, like all scene work
};

}  // namespace Engine
