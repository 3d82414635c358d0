/*
 * Describes the row's four fields by name and member pointer, in one description built on first
 * call and shared by all rows.
 */
#include "audio/AudioCfgItem.h"

const ConfigType& AudioCfgItem::configType() const {
    static const ConfigType type = ConfigType("AudioCfgItem")
                                       .Field("id", &AudioCfgItem::id)
                                       .Field("name", &AudioCfgItem::name)
                                       .Field("volume", &AudioCfgItem::volume)
                                       .Field("channel", &AudioCfgItem::channel);
    return type;
}
