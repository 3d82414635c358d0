/*
 * Fills the sprite table from its file and looks rows up.
 */
#include "resources/SpriteCfg.h"

void SpriteCfg::Init() {
    m_cfg = ConfigFile<SpriteCfgItem>(kTableName);
}

const SpriteCfgItem* SpriteCfg::GetCfg(std::string_view name) const {
    return m_cfg.GetItem(name);
}
