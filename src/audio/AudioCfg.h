#pragma once

#include <memory>
#include <string>

#include "audio/AudioCfgItem.h"
#include "config/ConfigFile.h"

// The audio table "audioConfig", keyed by the rows' names.
class AudioCfg {
public:
    static constexpr const char* kTableName = "audioConfig";

    void Initialize();
    // The row of the name. Before Initialize: null. A missing row is logged.
    const AudioCfgItem* GetAudioCfg(const std::string& audioName) const;

    std::unique_ptr<ConfigFile<AudioCfgItem>> m_audioCfg;
};
