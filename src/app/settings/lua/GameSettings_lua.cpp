/*
 * Exposes the settings lookups to scripts as a library of plain functions, with no setter among
 * them.
 */
#include "app/settings/GameSettings.h"
#include "app/settings/lua/Register.h"

// Read-only: the scripts learn the package's settings here and change nothing.
void Register_GameSettings(Engine::Lua::Binder& b) {
    using Hollin::GameSettings;
    b.Library("Hollin", "GameSettings")
        .Static("Get",
                [](std::string_view name) -> Engine::Lua::Value {
                    // std::visit needs one return type for all alternatives, hence the explicit
                    // Value; std::monostate passes through as nil.
                    return std::visit([](auto&& v) -> Engine::Lua::Value { return v; },
                                      GameSettings::Get(name));
                })
        .Static("Has", [](std::string_view name) { return GameSettings::Has(name); })
        .Static("Names", [] { return GameSettings::Names(); });
}
