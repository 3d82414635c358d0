#pragma once

#include <string>
#include <string_view>

#include "config/ConfigFile.h"
#include "resources/SpriteCfgItem.h"

// Which atlas holds each sprite: the table "sprite2atlas.bytes" of the configuration bundle, by
// sprite name. Empty until Init.
class SpriteCfg {
public:
    static constexpr const char* kTableName = "sprite2atlas.bytes";

    // Loads the table (again: a second call replaces the rows).
    void Init();
    // The row of the sprite, or null.
    const SpriteCfgItem* GetCfg(std::string_view name) const;

    ConfigFile<SpriteCfgItem> m_cfg;
};
