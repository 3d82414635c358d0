#pragma once

#include "engine/ui/Image.h"

// The guide mask's image. Its circular-cut material keeps the hole in the canvas's local units (the
// origin at the canvas's centre, y up), which stay right when the screen or its scale changes; this
// image turns them into the target's pixels for the drawing, leaving the material as it is.
//
// It comes with a circular-cut material of its own; templates set its "color" (the darkness),
// "raycastTarget" and "sprite". It draws its sprite stretched, or a plain box without one.
class GuideMaskImage : public Engine::Image {
public:
    GuideMaskImage();
    void Paint(Engine::Painter& painter, const Engine::Rect& pixels, float pixelsPerUnit) override;

    static void Fields(Engine::FieldTable<GuideMaskImage>& f);
};
