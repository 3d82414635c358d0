/*
 * Size and pointer checks shared by window implementations, one throwing for a bad window size and
 * the other returning the reason a frame cannot be shown.
 */
#include "engine/window/Window.h"

#include <stdexcept>

namespace Engine {

namespace {
bool SideInRange(int side) {
    return side >= 1 && side <= Window::kMaxSide;
}
std::string SizeText(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height) + " pixels (each side must be 1 to " +
           std::to_string(Window::kMaxSide) + ")";
}
}  // namespace

void Window::CheckWindowSize(int width, int height) {
    if (!SideInRange(width) || !SideInRange(height))
        throw std::invalid_argument("a window of " + SizeText(width, height));
}

std::string Window::CheckFrame(const std::uint8_t* rgba, int width, int height, int stride) {
    if (!SideInRange(width) || !SideInRange(height)) return "a frame of " + SizeText(width, height);
    // The sides are checked first, so this product cannot overflow: it is at most 16384 * 4 =
    // 65536. A stride of 396 for a width of 100 fails, since 400 is needed.
    if (stride < width * 4)
        return "a stride of " + std::to_string(stride) + " bytes for a row of " + std::to_string(width) +
               " pixels (at least " + std::to_string(width * 4) + ")";
    if (!rgba)
        return "a frame of " + std::to_string(width) + "x" + std::to_string(height) + " without pixels";
    return {};
}

}  // namespace Engine
