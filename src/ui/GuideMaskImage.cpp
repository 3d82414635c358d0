/*
 * Draws the mask with its circular hole, converting the hole from canvas units to the painter's
 * pixels at each paint. The material keeps the canvas values; only a temporary copy carries the
 * pixel values.
 */
#include "ui/GuideMaskImage.h"

#include <cmath>
#include <memory>
#include <string>

#include "engine/core/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/Painter.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/UiAssets.h"

// Each image makes its own material, so a hole set on one does not show in another.
GuideMaskImage::GuideMaskImage() {
    SetMaterial(std::make_shared<Engine::Material>(Engine::Shader::Find("UI/CircleCut")));
}

void GuideMaskImage::Paint(Engine::Painter& painter, const Engine::Rect& pixels, float pixelsPerUnit) {
    const Engine::Material* cut = material().get();
    Engine::Canvas* canvas = Engine::Canvas::RootCanvasOf(transform());
    // The conversion needs both a circle-cut shader and a root canvas; otherwise the image paints
    // as an ordinary one.
    if (!cut || !cut->shader() || cut->shader()->effect() != Engine::Shader::Effect::CircleCut || !canvas) {
        Engine::Image::Paint(painter, pixels, pixelsPerUnit);
        return;
    }
    // Canvas units to world space, which is the screen's pixels with y up; the painter's y is down.
    const Engine::Transform* space = canvas->transform();
    const Engine::Vector4 centre = cut->GetVector("_Center");
    const Engine::Vector3 world = space->TransformPoint({centre.x, centre.y, 0});
    // Writing pixels back into the shared material would convert them again on the next paint.
    Engine::Material drawn(*cut);
    // Flips y: with a target 1080 high, a world y of 300 becomes 780.
    drawn.SetVector("_Center", {world.x, static_cast<float>(painter.target().height()) - world.y, 0, 0});
    // A radius of 200 under a scale of 0.5 becomes 100; abs keeps it positive when the canvas is
    // mirrored.
    drawn.SetFloat("_Silder", cut->GetFloat("_Silder") * std::abs(space->lossyScale().x));
    if (sprite()) {
        painter.DrawSprite(*sprite(), pixels, drawColor(), &drawn);
    } else {
        painter.FillRect(pixels, drawColor(), &drawn);
    }
}

void GuideMaskImage::Fields(Engine::FieldTable<GuideMaskImage>& f) {
    f.Add("color", &Engine::Graphic::SetColor)
        .Add("raycastTarget", &Engine::Graphic::SetRaycastTarget)
        .Add<std::string>("sprite", [](GuideMaskImage& i, const std::string& name) {
            i.SetSprite(Engine::UiAssets::FindSprite(name));
        });
}
