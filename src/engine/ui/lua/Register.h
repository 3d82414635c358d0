#pragma once

#include "engine/lua/Binder.h"

// The wrappers of the interface toolkit (lua/<Class>_lua.cpp).
void Register_UiEvents(Engine::Lua::Binder& b);
void Register_Graphic(Engine::Lua::Binder& b);
void Register_Selectable(Engine::Lua::Binder& b);
void Register_Controls(Engine::Lua::Binder& b);
void Register_TextMeshLabel(Engine::Lua::Binder& b);

// The folder's registrations, in any order: the binder gives each class its base's members once all
// are in.
inline constexpr Engine::Lua::Registration kEngineUiWrappers[] = {
    &Register_UiEvents, &Register_Graphic, &Register_Selectable, &Register_Controls, &Register_TextMeshLabel,
};
