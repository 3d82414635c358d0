#include "runtime/LogCatScrollView.h"

#include <cmath>

#include "engine/ui/PointerEventData.h"

void LogCatScrollView::OnDrag(Engine::PointerEventData& e) {
    // Screen y runs up: a finger moving up pulls the text up, towards its later lines.
    if (onScroll && std::isfinite(e.delta.y)) onScroll(e.delta.y);
}
