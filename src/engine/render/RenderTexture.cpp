/*
 * Refuses a bad size before the base texture is built, then starts with the whole area marked
 * dirty.
 */
#include "engine/render/RenderTexture.h"

#include <stdexcept>
#include <string>

namespace Engine {

namespace {

// Checks both sides but returns only the width, so it can run inside the base-class initialiser.
int CheckedSize(int width, int height) {
    if (width <= 0 || height <= 0 || width > Texture2D::kMaxSize || height > Texture2D::kMaxSize)
        throw std::invalid_argument("RenderTexture size " + std::to_string(width) + "x" +
                                    std::to_string(height) + " refused: both sides must be 1..8192 pixels");
    return width;
}

}  // namespace

RenderTexture::RenderTexture(int width, int height)
    : Texture2D(CheckedSize(width, height), height), m_dirty(width, height) {
    m_dirty.InvalidateAll();
}

}  // namespace Engine
