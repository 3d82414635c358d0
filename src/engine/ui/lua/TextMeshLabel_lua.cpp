#include "engine/ui/TextMeshLabel.h"
#include "engine/ui/lua/Register.h"

// The text-mesh label module: its label is a text that always reads its rich-text tags.
void Register_TextMeshLabel(Engine::Lua::Binder& b) {
    b.Class<Engine::TextMeshLabel>("TMPro", "TextMeshProUGUI").Base<Engine::Text>();
    // Its text base is the interface text itself.
    b.Alias("TMPro", "TMP_Text", "UnityEngine.UI", "Text");
}
