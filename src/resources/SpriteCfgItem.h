#pragma once

#include <cstdint>
#include <string>

#include "config/ConfigItem.h"

// One row of the sprite table: a sprite's name and the resource id of the atlas that holds it.
class SpriteCfgItem : public ConfigItem {
public:
    std::string name;  // the sprite's name inside its atlas; the row's key
    std::int32_t resId = 0;

    std::string GetKey() const override { return name; }
    const ConfigType& configType() const override;
};
