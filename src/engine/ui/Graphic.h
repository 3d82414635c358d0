#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/Behaviour.h"
#include "engine/core/Math.h"
#include "engine/core/Object.h"
#include "engine/render/PixelRect.h"

namespace Engine {

class Canvas;
class Material;
class Painter;
class RectTransform;

// Something a canvas draws in its rectangle: a colour, an optional material and whether pointers
// can hit it. Every change that shows goes through SetVerticesDirty, which is how the canvas learns
// that the graphic's old and new rectangles must be painted again.
class Graphic : public Behaviour {
public:
    Graphic();

    Color color() const { return m_color; }
    void SetColor(Color c);
    // A tint on top of the colour, set by controls for their states, so the authored colour stays.
    Color tintColor() const { return m_tint; }
    void SetTintColor(Color c);
    // Shared: several graphics may draw with one material. Null draws with the default effect.
    const std::shared_ptr<Material>& material() const { return m_material; }
    void SetMaterial(std::shared_ptr<Material> m);
    bool raycastTarget() const { return m_raycastTarget; }
    void SetRaycastTarget(bool v) { m_raycastTarget = v; }

    RectTransform* rectTransform() const;
    // The colour drawn: colour times tint.
    Color drawColor() const;

    // Something about the look changed: the canvas repaints the graphic where it was and where it is.
    void SetVerticesDirty() { ++m_version; }
    std::uint64_t version() const { return m_version; }

    // Called by the canvas before painting, with the graphic's rectangle in target pixels (y down)
    // and the pixels per layout unit. Answers the pixels the graphic may touch.
    virtual PixelRect Prepare(const Rect& pixels, float pixelsPerUnit);
    virtual void Paint(Painter& painter, const Rect& pixels, float pixelsPerUnit);

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class Canvas;
    Color m_color = Color::white();
    Color m_tint = Color::white();
    std::shared_ptr<Material> m_material;
    bool m_raycastTarget = true;
    std::uint64_t m_version = 1;
    // Where the canvas last painted this graphic, so hiding or removing it repaints that place.
    Ref<Canvas> m_drawnBy;
    PixelRect m_drawn;
    // Its place before a mask cut it: content moving under a mask changes only this.
    PixelRect m_drawnWhole;
    std::uint64_t m_drawnVersion = 0;
    std::uint64_t m_layoutStamp = 0;  // the canvas layout pass that last found it
};

}  // namespace Engine
