/*
 * Turns the object tree under a canvas into a flat list of items measured in target pixels, then
 * paints and hit-tests from that list. UpdateLayout fits the canvas to its target and has Collect
 * walk the tree, parents before children; Draw reads the list forwards and Raycast backwards, so
 * the last painted is the first hit. Layout also compares each graphic with what was last drawn
 * and invalidates only the pixels that changed, so it has to run before Draw. Canvases attached to
 * a camera are laid out and drawn from its render callback. The enabled canvases, the counter and
 * the current frame are shared by all of them.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Debug.h"
#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Screen.h"
#include "engine/render/Camera.h"
#include "engine/render/FrameRenderer.h"
#include "engine/render/Painter.h"
#include "engine/render/RenderTexture.h"
#include "engine/ui/CanvasOverlay.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Mask.h"
#include "engine/ui/MaskableGraphic.h"
#include "engine/ui/UiFieldCodecs.h"

namespace Engine {

namespace {
constexpr EnumName<RenderMode> kRenderModes[] = {{RenderMode::ScreenSpaceOverlay, "ScreenSpaceOverlay"},
                                                 {RenderMode::ScreenSpaceCamera, "ScreenSpaceCamera"}};

// Holds plain pointers it does not own: OnEnable adds a canvas and OnDisable must take it out
// again.
std::vector<Canvas*>& Enabled() {
    static std::vector<Canvas*> canvases;
    return canvases;
}

// Serves both layout stamps and enable order. It only grows, so two layouts, even of different
// canvases, never share a stamp.
std::uint64_t& Counter() {
    static std::uint64_t counter = 0;
    return counter;
}

FrameRenderer*& Frame() {
    static FrameRenderer* frame = nullptr;
    return frame;
}
}  // namespace
}  // namespace Engine

// Stands outside the namespace, hence the closing and reopening around it and the qualified names.
HOLLIN_UI_ENUM_CODEC(Engine::RenderMode, Engine::kRenderModes);

namespace Engine {

void Canvas::SetFrame(FrameRenderer* frame) {
    Frame() = frame;
}

FrameRenderer* Canvas::frame() {
    return Frame();
}

// On a disabled canvas the mode is just stored, and OnEnable applies it. The camera is attached
// before fitting, because the target's size depends on it.
void Canvas::SetRenderMode(RenderMode m) {
    m_mode = m;
    if (!isActiveAndEnabled()) return;
    AttachCamera();
    FitToTarget();
}

void Canvas::SetWorldCamera(Ref<Camera> camera) {
    m_camera = std::move(camera);
    if (!isActiveAndEnabled()) return;
    AttachCamera();
    FitToTarget();
}

// Looks at ancestors only, so the canvas's own enabled state plays no part. A disabled canvas
// further up does not make this one nested.
bool Canvas::isRootCanvas() const {
    for (Transform* t = transform()->parent(); t; t = t->parent()) {
        for (Canvas* c : t->gameObject()->GetComponents<Canvas>()) {
            if (c->isActiveAndEnabled()) return false;
        }
    }
    return true;
}

RectTransform* Canvas::rectTransform() const {
    return dynamic_cast<RectTransform*>(transform());
}

// An attached camera without a texture of its own falls through to the frame's screen. The answer
// is null when there is no frame either, and callers then skip invalidation.
RenderTexture* Canvas::Target() const {
    if (Camera* camera = m_attached.get(); camera && camera->targetTexture())
        return camera->targetTexture().get();
    return Frame() ? &Frame()->screen() : nullptr;
}

// Must choose the same surface as Target, or pixel positions would not match what is painted;
// Screen fills in when there is no frame.
Vector2 Canvas::targetSize() const {
    if (Camera* camera = m_attached.get(); camera && camera->targetTexture())
        return {float(camera->targetTexture()->width()), float(camera->targetTexture()->height())};
    if (Frame()) return {float(Frame()->screen().width()), float(Frame()->screen().height())};
    return {float(Screen::width()), float(Screen::height())};
}

// Screen points have y up from the bottom left, while canvas units start at the centre. On an 800
// by 600 target at scale 2, (500, 400) becomes (50, 50) in canvas units.
Vector3 Canvas::ScreenToWorld(Vector2 screen) const {
    const float s = m_scale > 0 ? m_scale : 1;
    const Vector3 local{(screen.x - m_size.x / 2) / s, (screen.y - m_size.y / 2) / s, 0};
    return transform()->TransformPoint(local);
}

// The reverse way, with y turned down for pixels: at 800 by 600 and scale 2, the local corner (50,
// 50) lands on pixel (500, 200). A rotated rectangle gives the upright box around its corners.
Rect Canvas::PixelRectOf(const RectTransform& rect) const {
    const Transform* root = transform();
    const float s = m_scale;
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool first = true;
    for (const Vector3& corner : rect.GetWorldCorners()) {
        const Vector3 local = root->InverseTransformPoint(corner);
        const float x = local.x * s + m_size.x / 2, y = m_size.y - (local.y * s + m_size.y / 2);
        if (first) {
            minX = maxX = x;
            minY = maxY = y;
            first = false;
        } else {
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

std::vector<Graphic*> Canvas::graphics() const {
    std::vector<Graphic*> out;
    for (const Item& item : m_items) {
        if (Graphic* g = item.graphic.get()) out.push_back(g);
    }
    return out;
}

void Canvas::InvalidateNow(const PixelRect& rect) {
    if (rect.empty()) return;
    if (RenderTexture* target = Target()) target->Invalidate(rect);
}

void Canvas::UpdateLayout() {
    UpdateLayout(Target());
}

// Only a root canvas is fitted; a nested one keeps its own rectangle. For a 1920 by 1080 target at
// scale 2, the rectangle becomes 960 by 540 units with a local scale of 2, centred at (960, 540).
void Canvas::FitToTarget() {
    RectTransform* rt = rectTransform();
    if (!rt || !isRootCanvas()) return;
    m_size = targetSize();
    const CanvasScaler* scaler = GetComponent<CanvasScaler>();
    m_scale = scaler && scaler->enabled() ? scaler->ScaleFor(m_size) : 1.0f;
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({0, 0});
    rt->SetPivot({0.5f, 0.5f});
    rt->SetSizeDelta({m_size.x / m_scale, m_size.y / m_scale});
    rt->SetLocalScale({m_scale, m_scale, 1});
    rt->SetAnchoredPosition({m_size.x / 2, m_size.y / 2});
}

void Canvas::UpdateLayout(RenderTexture* target) {
    RectTransform* rt = rectTransform();
    if (!rt) {
        m_items.clear();
        return;
    }
    FitToTarget();
    std::vector<Item> previous = std::move(m_items);
    m_items.clear();
    m_stamp = ++Counter();
    // Starts from the identity, so places are in canvas units and the canvas's own scale comes in
    // only through m_scale.
    Collect(transform(), Affine{}, rt->rect(), Clip{}, target);
    m_laidOut = true;
    // Graphics that moved out from under the canvas without being disabled.
    for (const Item& item : previous) {
        Graphic* g = item.graphic.get();
        // What remains after this test was drawn by this canvas before but not met in the walk
        // just made, so its old pixels need repainting. A graphic that another canvas took over
        // has already been dealt with in Collect.
        if (!g || g->m_drawnBy != this || g->m_layoutStamp == m_stamp) continue;
        if (target) target->Invalidate(g->m_drawn);
        g->m_drawnBy = nullptr;
    }
}

// `place` takes t's local coordinates to canvas units, `rect` is t's rectangle in its local
// coordinates, and `clip` is in target pixels. An inactive object ends the walk for its whole
// subtree. Nested canvases do not stop it, so their graphics go into the root's list.
void Canvas::Collect(Transform* t, const Affine& place, const Rect& rect, const Clip& clip,
                     RenderTexture* target) {
    GameObject* go = t->gameObject();
    if (!go->activeInHierarchy()) return;
    Clip childClip = clip;
    if (dynamic_cast<RectTransform*>(t)) {
        // Pixels of the four corners: canvas units scaled about the target's centre, y turned down.
        float minX = 0, minY = 0, maxX = 0, maxY = 0;
        const Vector2 corners[4] = {{rect.x, rect.y},
                                    {rect.x, rect.y + rect.height},
                                    {rect.x + rect.width, rect.y + rect.height},
                                    {rect.x + rect.width, rect.y}};
        for (int i = 0; i < 4; ++i) {
            const Vector2 local = place.Apply(corners[i]);
            const float x = local.x * m_scale + m_size.x / 2,
                        y = m_size.y - (local.y * m_scale + m_size.y / 2);
            if (i == 0) {
                minX = maxX = x;
                minY = maxY = y;
            } else {
                minX = std::min(minX, x), maxX = std::max(maxX, x);
                minY = std::min(minY, y), maxY = std::max(maxY, y);
            }
        }
        const Rect pixels{minX, minY, maxX - minX, maxY - minY};
        // Pixels per unit along the local y axis. With a y scale of 3 turned by 90 degrees, c is
        // -3 and d is 0, giving a length of 3, or 6 at a canvas scale of 2.
        const float ppu = m_scale * std::sqrt(place.c * place.c + place.d * place.d);
        const float det = place.a * place.d - place.b * place.c;
        Affine inverse;
        // An object scaled to zero on one axis has no inverse; it stays in the list but Raycast
        // passes it over.
        const bool hittable = std::isfinite(det) && std::abs(det) > 1e-12f;
        if (hittable) {
            inverse = {place.d / det, -place.b / det, -place.c / det, place.a / det, 0, 0};
            inverse.tx = -(inverse.a * place.tx + inverse.c * place.ty);
            inverse.ty = -(inverse.b * place.tx + inverse.d * place.ty);
        }
        const Mask* mask = nullptr;
        // Saves the component lookup on every object while no mask is enabled anywhere.
        if (Mask::enabledCount() > 0) {
            for (const Mask* m : go->GetComponents<Mask>()) {
                if (m->isActiveAndEnabled()) mask = m;
            }
        }
        // Narrows the clip for the children only; graphics on the mask's own object are still cut
        // by the clip from above. The cut is the upright pixel box, even when the mask is rotated.
        if (mask) childClip = clip.Within(PixelRect::FromRect(pixels));
        for (Graphic* g : go->GetComponents<Graphic>()) {
            if (!g->isActiveAndEnabled()) continue;
            const auto* maskable = clip.on ? dynamic_cast<const MaskableGraphic*>(g) : nullptr;
            const Clip cut = maskable && maskable->maskable() ? clip : Clip{};
            const bool shown = !mask || mask->showMaskGraphic();
            PixelRect bounds;
            try {
                // If this throws, bounds stay empty: the graphic covers no pixels this time and
                // the walk goes on.
                bounds = g->Prepare(pixels, ppu);
            } catch (...) {
                Debug::LogException(std::current_exception(), g);
            }
            // What a mask cuts away is never painted, so it need not be repainted either: a long
            // text in a small view costs only the view.
            const PixelRect whole = bounds;
            if (cut.on) bounds = bounds.Intersect(cut.rect);
            if (!shown) bounds = {};
            Canvas* before = g->m_drawnBy.get();
            // Comparing the uncut bounds as well catches scrolling. A text 1000 pixels high that
            // moves by 10 behind a view 200 high keeps the same cut bounds, yet the pixels inside
            // the view differ.
            if (before != this || bounds != g->m_drawn || whole != g->m_drawnWhole ||
                g->m_drawnVersion != g->m_version) {
                // The old place has to be repainted as well as the new one. If another canvas drew
                // it, that canvas invalidates its own target, which may not be this one.
                if (before && before != this) {
                    before->InvalidateNow(g->m_drawn);
                } else if (before && target) {
                    target->Invalidate(g->m_drawn);
                }
                if (target) target->Invalidate(bounds);
                g->m_drawn = bounds;
                g->m_drawnWhole = whole;
                g->m_drawnBy = this;
                g->m_drawnVersion = g->m_version;
            }
            // Stamped even when nothing changed; otherwise UpdateLayout would take the graphic for
            // one that has left the canvas.
            g->m_layoutStamp = m_stamp;
            // A mask graphic that is not shown is listed all the same: Draw skips it, but Raycast
            // can still hit it.
            m_items.push_back({g, pixels, ppu, inverse, hittable, rect, cut, shown});
        }
    }
    for (Transform* child : t->children()) {
        Vector2 at;
        Rect childRect;
        if (auto* crt = dynamic_cast<RectTransform*>(child)) {
            // A parent without a rectangle lays its children out against an empty one.
            const Rect parentRect = dynamic_cast<RectTransform*>(t) ? rect : Rect{};
            childRect = crt->RectIn(parentRect);
            at = crt->LocalPositionIn(parentRect);
        } else {
            at = child->localPosition().xy();
        }
        const double r = child->localRotation() * 3.14159265358979323846 / 180.0;
        const float cs = static_cast<float>(std::cos(r)), sn = static_cast<float>(std::sin(r));
        const Vector3 sc = child->localScale();
        // The columns are the child's axes in its parent. A turn of 90 degrees with scale (2, 3)
        // gives about (0, 2) and (-3, 0): x points up with length 2, y points left with length 3.
        const Affine local{cs * sc.x, sn * sc.x, -sn * sc.y, cs * sc.y, at.x, at.y};
        Collect(child, place.Then(local), childRect, childClip, target);
    }
}

// Adds hits from front to back, using the places of the last layout; a layout is made here only if
// there has been none since the canvas was enabled.
void Canvas::Raycast(Vector2 screen, std::vector<Graphic*>& hits) {
    if (!m_laidOut) UpdateLayout();
    const float s = m_scale > 0 ? m_scale : 1;
    const Vector2 p{(screen.x - m_size.x / 2) / s, (screen.y - m_size.y / 2) / s};
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
        Graphic* g = it->graphic.get();
        // Asked again here because the list may be older than the graphic's present state.
        if (!g || !it->hittable || !g->raycastTarget() || !g->isActiveAndEnabled()) continue;
        if (it->clip.on) {
            // The clip is in target pixels, y down; a point on its far edges is outside, as in drawing.
            const float px = screen.x, py = m_size.y - screen.y;
            const PixelRect& c = it->clip.rect;
            // With a clip starting at x 100 and 50 wide, 100 is inside and 150 is outside.
            if (c.empty() || px < c.x || py < c.y || px >= c.right() || py >= c.bottom()) continue;
        }
        if (it->rect.Contains(it->toLocal.Apply(p))) hits.push_back(g);
    }
}

// Relies on m_drawn from the layout to skip graphics outside the area being painted.
void Canvas::Draw(Painter& painter) {
    for (const Item& item : m_items) {
        Graphic* g = item.graphic.get();
        if (!g || !g->isActiveAndEnabled() || !item.shown) continue;
        if (!painter.Touches(Rect{float(g->m_drawn.x), float(g->m_drawn.y), float(g->m_drawn.width),
                                  float(g->m_drawn.height)}))
            continue;
        const PixelRect& c = item.clip.rect;
        if (item.clip.on) painter.PushClip(Rect{float(c.x), float(c.y), float(c.width), float(c.height)});
        try {
            g->Paint(painter, item.pixels, item.pixelsPerUnit);
        } catch (...) {
            Debug::LogException(std::current_exception(), g);
        }
        // Comes after the catch, so that a Paint that throws still leaves the clip stack balanced.
        if (item.clip.on) painter.PopClip();
    }
}

std::vector<Canvas*> Canvas::allCanvases() {
    std::vector<Canvas*> roots;
    for (Canvas* c : Enabled()) {
        if (c->isRootCanvas()) roots.push_back(c);
    }
    const std::vector<Camera*> cameras = Camera::allCameras();
    // With two cameras the ranks are 0 and 1, and overlays get 2. A canvas whose camera is not in
    // the list gets -1 and is dropped before sorting. Equal ranks go by sorting order, then by
    // which was enabled first.
    const auto cameraRank = [&](const Canvas* c) -> long {
        Camera* cam = c->m_attached.get();
        if (!cam) return static_cast<long>(cameras.size());  // overlays come last, over everything
        auto it = std::find(cameras.begin(), cameras.end(), cam);
        return it == cameras.end() ? -1 : static_cast<long>(it - cameras.begin());
    };
    std::erase_if(roots, [&](const Canvas* c) { return cameraRank(c) < 0; });
    std::stable_sort(roots.begin(), roots.end(), [&](const Canvas* a, const Canvas* b) {
        const long ra = cameraRank(a), rb = cameraRank(b);
        if (ra != rb) return ra < rb;
        if (a->m_sortingOrder != b->m_sortingOrder) return a->m_sortingOrder < b->m_sortingOrder;
        return a->m_enableOrder < b->m_enableOrder;
    });
    return roots;
}

// Climbs to the very top and keeps the last enabled canvas met, so the outermost wins. The search
// includes t's own object and gives null when there is none.
Canvas* Canvas::RootCanvasOf(const Transform* t) {
    Canvas* found = nullptr;
    for (; t; t = t->parent()) {
        for (Canvas* c : t->gameObject()->GetComponents<Canvas>()) {
            if (c->isActiveAndEnabled()) found = c;
        }
    }
    return found;
}

void Canvas::UpdateCanvases() {
    for (Canvas* c : allCanvases()) {
        try {
            c->UpdateLayout();
        } catch (...) {
            Debug::LogException(std::current_exception(), c);
        }
    }
}

void Canvas::AttachCamera() {
    Camera* want = m_mode == RenderMode::ScreenSpaceCamera ? m_camera.get() : nullptr;
    // Already attached as wanted, so the callback is not registered a second time.
    if (want == m_attached.get() && (want == nullptr || m_callback != 0)) return;
    DetachCamera();
    if (!want) return;
    m_attached = want;
    // The callback holds `this`, so DetachCamera must run before the canvas goes away; OnDisable
    // sees to that.
    m_callback = want->AddRenderCallback([this](Painter& painter) { DrawForCamera(painter); });
    // Everything this canvas painted was in another target.
    for (const Item& item : m_items) {
        // With no drawer recorded, the next layout treats the graphic as new and invalidates its
        // place in the new target, even if its bounds are the same.
        if (Graphic* g = item.graphic.get()) g->m_drawnBy = nullptr;
    }
}

void Canvas::DetachCamera() {
    if (Camera* cam = m_attached.get()) cam->RemoveRenderCallback(m_callback);
    m_attached = nullptr;
    m_callback = 0;
}

// Each canvas on a camera has its own callback, but only the first in drawing order does the work,
// for all of them, which keeps them in sorted order. All layouts run before the fresh painter is
// made, since they may invalidate more of the target.
void Canvas::DrawForCamera(Painter& painter) {
    std::vector<Canvas*> mine;
    for (Canvas* c : allCanvases()) {
        if (c->m_attached == m_attached) mine.push_back(c);
    }
    if (mine.empty() || mine.front() != this) return;
    for (Canvas* c : mine)
        c->UpdateLayout(&painter.target());
    Painter fresh(painter.target());
    for (Canvas* c : mine)
        c->Draw(fresh);
}

void Canvas::OnEnable() {
    // Renewed on each enabling, so a canvas switched off and on again goes last among those with
    // the same sorting order.
    m_enableOrder = ++Counter();
    if (std::find(Enabled().begin(), Enabled().end(), this) == Enabled().end()) Enabled().push_back(this);
    AttachCamera();
    CanvasOverlay::Ensure();
    if (!rectTransform()) {
        Debug::LogError("A canvas needs a rectangle: make its object with CreateWithRect", this);
        return;
    }
    // A new screen size refits every root canvas at once, as enabling one does.
    static const ListenerId resized = Screen::AddResolutionListener([] {
        for (Canvas* c : Enabled()) {
            try {
                c->FitToTarget();
            } catch (...) {
                Debug::LogException(std::current_exception(), c);
            }
        }
    });
    (void)resized;
    FitToTarget();
}

// The camera is detached last because InvalidateNow finds the target through it; detached earlier,
// the wrong surface could be marked for repainting.
void Canvas::OnDisable() {
    std::erase(Enabled(), this);
    for (const Item& item : m_items) {
        Graphic* g = item.graphic.get();
        if (!g || g->m_drawnBy != this) continue;
        InvalidateNow(g->m_drawn);
        g->m_drawnBy = nullptr;
    }
    m_items.clear();
    m_laidOut = false;
    DetachCamera();
}

// Loaded values go through the setters, so on an enabled canvas a new mode or camera takes effect
// at once.
void Canvas::Fields(FieldTable<Canvas>& f) {
    f.Add("renderMode", &Canvas::SetRenderMode)
        .Add("worldCamera", &Canvas::SetWorldCamera)
        .Add("sortingOrder", &Canvas::SetSortingOrder);
}

}  // namespace Engine
