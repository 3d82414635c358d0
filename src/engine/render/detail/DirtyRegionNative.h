#pragma once

// For the renderer's own code only.

#include <pixman.h>

#include "engine/render/DirtyRegion.h"

namespace Engine {

struct DirtyRegion::Native {
    pixman_region32_t region;
};

}  // namespace Engine
