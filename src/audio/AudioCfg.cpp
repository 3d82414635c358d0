/*
 * Creates the audio table on Initialize and looks rows up by name; before that, a lookup returns
 * null without logging.
 */
#include "audio/AudioCfg.h"

#include "runtime/GameLogger.h"

void AudioCfg::Initialize() {
    m_audioCfg = std::make_unique<ConfigFile<AudioCfgItem>>(kTableName);
}

const AudioCfgItem* AudioCfg::GetAudioCfg(const std::string& audioName) const {
    if (!m_audioCfg) return nullptr;
    const AudioCfgItem* row = m_audioCfg->GetItem(audioName);
    if (!row) GameLogger::LogError("null == audioCfg, name: " + audioName);
    return row;
}
