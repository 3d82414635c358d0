#include "ui/GuideMaskBhv.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Time.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "ui/EventPermeate.h"
#include "ui/GlobalObjs.h"
#include "ui/GuideMaskImage.h"

namespace {

float Distance(Engine::Vector2 a, Engine::Vector2 b) {
    return (a - b).magnitude();
}

// The screen point in the local space of a rectangle, seen through `camera` (null for an overlay).
// Cameras here neither move nor project: whether a canvas is drawn by one or over every camera, its
// screen positions are its target's pixels and those are world units, so both read the same way.
Engine::Vector2 ScreenPointToLocalPointInRectangle(const Engine::RectTransform& rect, Engine::Vector2 screen,
                                                   const Engine::Camera* camera) {
    (void)camera;
    return rect.InverseTransformPoint({screen.x, screen.y, 0}).xy();
}

}  // namespace

Engine::Vector2 GuideMaskBhv::WordToCanvasPos(const Engine::Canvas& canvas, Engine::Vector3 p) {
    const Engine::RectTransform* rect = canvas.rectTransform();
    if (!rect) throw std::invalid_argument("the guide mask's canvas has no rectangle");
    return ScreenPointToLocalPointInRectangle(*rect, {p.x, p.y}, canvas.GetComponent<Engine::Camera>());
}

void GuideMaskBhv::DoGuide(Engine::GameObject* newTarget) {
    if (!newTarget) throw std::invalid_argument("DoGuide needs a target");
    target = newTarget;
    EventPermeate* permeate = GetComponent<EventPermeate>();
    if (!permeate) throw std::invalid_argument("the guide mask has no EventPermeate");
    Engine::Image* image = GetComponent<Engine::Image>();
    if (!image) throw std::invalid_argument("the guide mask has no image");
    permeate->target = newTarget;

    const Engine::Canvas* canvas = GlobalObjs::s_canvas.get();
    if (!canvas || !canvas->rectTransform()) throw std::invalid_argument("the guide mask finds no canvas");
    const auto* rect = dynamic_cast<const Engine::RectTransform*>(newTarget->transform());
    if (!rect) throw std::invalid_argument("the guide's target has no rectangle");

    // Bottom left, top left, top right, bottom right.
    corners = rect->GetWorldCorners();
    diameter = 0.5f * Distance(WordToCanvasPos(*canvas, corners[0]), WordToCanvasPos(*canvas, corners[2]));
    const Engine::Vector3 screenCentre{corners[0].x + (corners[3].x - corners[0].x) * 0.5f,
                                       corners[0].y + (corners[1].y - corners[0].y) * 0.5f, 0};
    const Engine::Vector2 centre = WordToCanvasPos(*canvas, screenCentre);

    material = image->material();
    if (!material) {
        material = std::make_shared<Engine::Material>(Engine::Shader::Find("UI/CircleCut"));
        image->SetMaterial(material);
    }
    material->SetVector("_Center", {centre.x, centre.y, 0, 0});

    // Wide enough to uncover the whole canvas from the new centre; a hole that is open already stays.
    corners = canvas->rectTransform()->GetWorldCorners();
    for (const Engine::Vector3& c : corners)
        current = std::max(current, Distance(WordToCanvasPos(*canvas, c), centre));
    material->SetFloat("_Silder", current);
    image->SetVerticesDirty();
}

void GuideMaskBhv::Update() {
    const float next = Engine::SmoothDamp(current, diameter, yVelocity, kSmoothTime,
                                          std::numeric_limits<float>::infinity(), Engine::Time::deltaTime());
    if (Engine::Approximately(next, current)) return;
    current = next;
    if (!material) return;
    material->SetFloat("_Silder", current);
    if (Engine::Image* image = GetComponent<Engine::Image>()) image->SetVerticesDirty();
}

void GuideMaskBhv::RegisterComponents() {
    Engine::RegisterComponent<GuideMaskBhv>("GuideMaskBhv");
    Engine::RegisterComponent<EventPermeate>("EventPermeate");
    Engine::RegisterComponent<GuideMaskImage>("GuideMaskImage");
}
