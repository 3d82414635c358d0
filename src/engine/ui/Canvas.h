#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/ComponentFields.h"
#include "engine/core/Listeners.h"
#include "engine/core/Math.h"
#include "engine/render/PixelRect.h"

namespace Engine {

class Camera;
class FrameRenderer;
class Graphic;
class Painter;
class RectTransform;
class RenderTexture;

enum class RenderMode { ScreenSpaceOverlay, ScreenSpaceCamera };

// The root of an interface: it sizes its rectangle to the screen (through its CanvasScaler, when it
// has one) and draws the graphics below it in hierarchy order, parents before children, siblings in
// order. Overlay canvases draw over every camera, in their sorting order; a camera canvas draws in
// its camera's turn (an overlay one when it has no camera).
//
// Canvas coordinates are y up from the screen's bottom left, like every transform; the painter's
// pixels are y down, and the canvas converts between the two. Only what changed is painted again:
// before a frame is drawn the canvas compares each graphic's place and look with what it painted
// last time and invalidates the old and the new rectangle of every difference in its target.
class Canvas : public Behaviour {
public:
    RenderMode renderMode() const { return m_mode; }
    void SetRenderMode(RenderMode m);
    const Ref<Camera>& worldCamera() const { return m_camera; }
    void SetWorldCamera(Ref<Camera> camera);
    int sortingOrder() const { return m_sortingOrder; }
    void SetSortingOrder(int order) { m_sortingOrder = order; }

    // The scale of the last layout: screen pixels per layout unit.
    float scaleFactor() const { return m_scale; }
    // False for a canvas inside another: its graphics belong to the outer one.
    bool isRootCanvas() const;
    RectTransform* rectTransform() const;
    // The size of what the canvas draws into, in pixels.
    Vector2 targetSize() const;

    // Between screen positions (pixels, y up from the bottom left) and world space.
    Vector3 ScreenToWorld(Vector2 screen) const;
    // An element's rectangle in target pixels, y down: the box around its four corners.
    Rect PixelRectOf(const RectTransform& rect) const;

    // Adds the graphics under a screen position to `hits`, topmost first, by the places the last
    // layout found (a canvas not laid out yet is laid out first).
    void Raycast(Vector2 screen, std::vector<Graphic*>& hits);

    // The graphics the last update found, in drawing order.
    std::vector<Graphic*> graphics() const;

    // Lays the canvas out against its target and invalidates what changed since it last painted.
    void UpdateLayout();
    // Sizes a root canvas's rectangle to its target now, so positions read before the next frame are
    // where that frame will draw them. Enabling the canvas, changing its mode, camera or scaler and a
    // new screen size do this themselves.
    void FitToTarget();
    // Marks pixels of the target dirty at once (for graphics that leave between updates).
    void InvalidateNow(const PixelRect& rect);
    void Draw(Painter& painter);

    // The screen frame overlay canvases (and cameras without a texture) draw into. Canvases that
    // know it invalidate their changes before any camera paints; without it they can only do so
    // when they draw, too late for what a camera below has already cleared. Clear it before the
    // frame renderer goes.
    static void SetFrame(FrameRenderer* frame);
    static FrameRenderer* frame();
    // Enabled root canvases in drawing order, bottom first.
    static std::vector<Canvas*> allCanvases();
    // The outermost enabled canvas above `t` (itself included), or null.
    static Canvas* RootCanvasOf(const Transform* t);
    // Lays out every canvas; the frame's renderer may call it right before drawing.
    static void UpdateCanvases();

    static void Fields(FieldTable<Canvas>& f);

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class CanvasOverlay;
    // x' = a x + c y + tx, y' = b x + d y + ty: a transform's place relative to the canvas.
    struct Affine {
        float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
        Vector2 Apply(Vector2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
        Affine Then(const Affine& l) const {
            return {a * l.a + c * l.b, b * l.a + d * l.b,        a * l.c + c * l.d,
                    b * l.c + d * l.d, a * l.tx + c * l.ty + tx, b * l.tx + d * l.ty + ty};
        }
    };
    // The pixels the masks above an element leave it; `on` false: no mask above.
    struct Clip {
        bool on = false;
        PixelRect rect;
        Clip Within(const PixelRect& r) const { return {true, on ? rect.Intersect(r) : r}; }
    };
    struct Item {
        Ref<Graphic> graphic;
        Rect pixels;
        float pixelsPerUnit;
        Affine toLocal;  // canvas space to the graphic's own
        bool hittable;
        Rect rect;
        Clip clip;   // for a graphic the masks cut; off for one drawn whole
        bool shown;  // false for a mask's own graphic it keeps hidden
    };
    RenderTexture* Target() const;
    void Collect(Transform* t, const Affine& place, const Rect& rect, const Clip& clip,
                 RenderTexture* target);
    void UpdateLayout(RenderTexture* target);
    void AttachCamera();
    void DetachCamera();
    // Draws this camera's canvases when this one is the first of them.
    void DrawForCamera(Painter& painter);

    RenderMode m_mode = RenderMode::ScreenSpaceOverlay;
    Ref<Camera> m_camera;
    Ref<Camera> m_attached;
    ListenerId m_callback = 0;
    int m_sortingOrder = 0;
    float m_scale = 1;
    Vector2 m_size;
    std::uint64_t m_enableOrder = 0;
    std::vector<Item> m_items;
    bool m_laidOut = false;
    std::uint64_t m_stamp = 0;
};

}  // namespace Engine
