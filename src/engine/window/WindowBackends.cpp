/*
 * Builds the table of window back-ends on the first call, with "null" as its default, and returns
 * the same table afterwards.
 */
#include "engine/window/WindowBackends.h"

#include "engine/window/null/NullWindow.h"
#include "engine/window/sdl/SdlWindow.h"

namespace Engine {

const Backends<Window>& WindowBackends() {
    static const Backends<Window> backends = [] {
        Backends<Window> b("window", "null");
        b.Register<NullWindow>("null");
        b.Register<SdlWindow>("sdl");
        return b;
    }();
    return backends;
}

}  // namespace Engine
