#include "engine/ui/Canvas.h"
#include "ui/GlobalObjs.h"
#include "ui/lua/Register.h"

// The panel layers, as the start-up found them; a script may point a layer elsewhere.
void Register_GlobalObjs(Engine::Lua::Binder& b) {
    b.Class<GlobalObjs>("", "GlobalObjs")
        .Ctor<>()
        .StaticProperty("s_canvas", &GlobalObjs::s_canvas)
        .StaticProperty("s_topPanel", &GlobalObjs::s_topPanel)
        .StaticProperty("s_windowPanel", &GlobalObjs::s_windowPanel)
        .StaticProperty("s_gamePanel", &GlobalObjs::s_gamePanel)
        .StaticProperty("s_bgPanel", &GlobalObjs::s_bgPanel);
}
