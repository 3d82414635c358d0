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
#include "engine/ui/UiFieldCodecs.h"

namespace Engine {

namespace {
constexpr EnumName<RenderMode> kRenderModes[] = {{RenderMode::ScreenSpaceOverlay, "ScreenSpaceOverlay"},
                                                 {RenderMode::ScreenSpaceCamera, "ScreenSpaceCamera"}};

std::vector<Canvas*>& Enabled() {
    static std::vector<Canvas*> canvases;
    return canvases;
}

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

HOLLIN_UI_ENUM_CODEC(Engine::RenderMode, Engine::kRenderModes);

namespace Engine {

void Canvas::SetFrame(FrameRenderer* frame) {
    Frame() = frame;
}

FrameRenderer* Canvas::frame() {
    return Frame();
}

void Canvas::SetRenderMode(RenderMode m) {
    m_mode = m;
    if (isActiveAndEnabled()) AttachCamera();
}

void Canvas::SetWorldCamera(Ref<Camera> camera) {
    m_camera = std::move(camera);
    if (isActiveAndEnabled()) AttachCamera();
}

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

RenderTexture* Canvas::Target() const {
    if (Camera* camera = m_attached.get(); camera && camera->targetTexture())
        return camera->targetTexture().get();
    return Frame() ? &Frame()->screen() : nullptr;
}

Vector2 Canvas::targetSize() const {
    if (Camera* camera = m_attached.get(); camera && camera->targetTexture())
        return {float(camera->targetTexture()->width()), float(camera->targetTexture()->height())};
    if (Frame()) return {float(Frame()->screen().width()), float(Frame()->screen().height())};
    return {float(Screen::width()), float(Screen::height())};
}

Vector3 Canvas::ScreenToWorld(Vector2 screen) const {
    const float s = m_scale > 0 ? m_scale : 1;
    const Vector3 local{(screen.x - m_size.x / 2) / s, (screen.y - m_size.y / 2) / s, 0};
    return transform()->TransformPoint(local);
}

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

void Canvas::UpdateLayout(RenderTexture* target) {
    RectTransform* rt = rectTransform();
    if (!rt) {
        m_items.clear();
        return;
    }
    if (isRootCanvas()) {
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
    const std::uint64_t stamp = ++Counter();
    std::vector<Item> previous = std::move(m_items);
    m_items.clear();
    Collect(transform(), stamp, target);
    // Graphics that moved out from under the canvas without being disabled.
    for (const Item& item : previous) {
        Graphic* g = item.graphic.get();
        if (!g || g->m_drawnBy != this) continue;
        bool kept = false;
        for (const Item& now : m_items) {
            if (now.graphic == g) {
                kept = true;
                break;
            }
        }
        if (!kept) {
            if (target) target->Invalidate(g->m_drawn);
            g->m_drawnBy = nullptr;
        }
    }
}

void Canvas::Collect(Transform* t, std::uint64_t stamp, RenderTexture* target) {
    GameObject* go = t->gameObject();
    if (!go->activeInHierarchy()) return;
    if (auto* rt = dynamic_cast<RectTransform*>(t)) {
        for (Graphic* g : go->GetComponents<Graphic>()) {
            if (!g->isActiveAndEnabled()) continue;
            const Rect pixels = PixelRectOf(*rt);
            const float own = std::abs(rt->lossyScale().y), canvas = std::abs(transform()->lossyScale().y);
            const float ppu = canvas > 0 ? m_scale * own / canvas : m_scale;
            PixelRect bounds;
            try {
                bounds = g->Prepare(pixels, ppu);
            } catch (...) {
                Debug::LogException(std::current_exception(), g);
            }
            Canvas* before = g->m_drawnBy.get();
            if (before != this || bounds != g->m_drawn || g->m_drawnVersion != g->m_version) {
                if (before && before != this) {
                    before->InvalidateNow(g->m_drawn);
                } else if (before && target) {
                    target->Invalidate(g->m_drawn);
                }
                if (target) target->Invalidate(bounds);
                g->m_drawn = bounds;
                g->m_drawnBy = this;
                g->m_drawnVersion = g->m_version;
            }
            m_items.push_back({g, pixels, ppu});
        }
    }
    (void)stamp;
    for (Transform* child : t->children())
        Collect(child, stamp, target);
}

void Canvas::Draw(Painter& painter) {
    for (const Item& item : m_items) {
        Graphic* g = item.graphic.get();
        if (!g || !g->isActiveAndEnabled()) continue;
        if (!painter.Touches(Rect{float(g->m_drawn.x), float(g->m_drawn.y), float(g->m_drawn.width),
                                  float(g->m_drawn.height)}))
            continue;
        try {
            g->Paint(painter, item.pixels, item.pixelsPerUnit);
        } catch (...) {
            Debug::LogException(std::current_exception(), g);
        }
    }
}

std::vector<Canvas*> Canvas::allCanvases() {
    std::vector<Canvas*> roots;
    for (Canvas* c : Enabled()) {
        if (c->isRootCanvas()) roots.push_back(c);
    }
    const std::vector<Camera*> cameras = Camera::allCameras();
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
    if (want == m_attached.get() && (want == nullptr || m_callback != 0)) return;
    DetachCamera();
    if (!want) return;
    m_attached = want;
    m_callback = want->AddRenderCallback([this](Painter& painter) { DrawForCamera(painter); });
    // Everything this canvas painted was in another target.
    for (const Item& item : m_items) {
        if (Graphic* g = item.graphic.get()) g->m_drawnBy = nullptr;
    }
}

void Canvas::DetachCamera() {
    if (Camera* cam = m_attached.get()) cam->RemoveRenderCallback(m_callback);
    m_attached = nullptr;
    m_callback = 0;
}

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
    m_enableOrder = ++Counter();
    if (std::find(Enabled().begin(), Enabled().end(), this) == Enabled().end()) Enabled().push_back(this);
    AttachCamera();
    CanvasOverlay::Ensure();
    if (!rectTransform())
        Debug::LogError("A canvas needs a rectangle: make its object with CreateWithRect", this);
}

void Canvas::OnDisable() {
    std::erase(Enabled(), this);
    for (const Item& item : m_items) {
        Graphic* g = item.graphic.get();
        if (!g || g->m_drawnBy != this) continue;
        InvalidateNow(g->m_drawn);
        g->m_drawnBy = nullptr;
    }
    m_items.clear();
    DetachCamera();
}

void Canvas::Fields(FieldTable<Canvas>& f) {
    f.Add("renderMode", &Canvas::SetRenderMode)
        .Add("worldCamera", &Canvas::SetWorldCamera)
        .Add("sortingOrder", &Canvas::SetSortingOrder);
}

}  // namespace Engine
