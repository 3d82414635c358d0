#pragma once

#include <cstdint>
#include <string>

#include "config/ConfigItem.h"

// One row of the audio table: the clip's resource id, the name callers use, and for music the channel
// to play on (0 to 3, or -1 for the first idle one). The volume is carried along; playback does not
// read it.
class AudioCfgItem : public ConfigItem {
public:
    std::int32_t id = 0;
    std::string name;
    float volume = 0;
    std::int32_t channel = 0;

    std::string GetKey() const override { return name; }
    const ConfigType& configType() const override;
};
