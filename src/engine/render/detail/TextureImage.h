#pragma once

// For the renderer's own code only: subsystems go through Texture2D's operations.

#include <pixman.h>

#include "engine/render/Texture2D.h"

namespace Engine::detail {

// The compositor's view of a texture's pixels.
struct TextureImage {
    static pixman_image_t* Of(const Texture2D& texture) {
        return static_cast<pixman_image_t*>(texture.m_image);
    }
};

}  // namespace Engine::detail
