/*
 * Ties the sprite table's column names to the row's members.
 */
#include "resources/SpriteCfgItem.h"

const ConfigType& SpriteCfgItem::configType() const {
    static const ConfigType type =
        ConfigType("SpriteCfgItem").Field("name", &SpriteCfgItem::name).Field("resId", &SpriteCfgItem::resId);
    return type;
}
