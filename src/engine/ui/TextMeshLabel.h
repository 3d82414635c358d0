#pragma once

#include "engine/ui/Text.h"

namespace Engine {

// The label panels set from scripts: a text that always reads its rich-text tags (<color=#RRGGBB>,
// <size=N>), wraps by default and is sized for headings.
class TextMeshLabel : public Text {
public:
    TextMeshLabel();

    static void Fields(FieldTable<TextMeshLabel>& f);
};

}  // namespace Engine
