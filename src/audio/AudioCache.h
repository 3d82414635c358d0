#pragma once

#include <map>
#include <memory>
#include <string>

namespace Engine {
class AudioClip;
}
class AudioCfg;

// Clips by audio name, loaded once through the resource registry and kept for the process. A clip
// that failed to load is remembered as missing, so it is not tried again.
class AudioCache {
public:
    explicit AudioCache(const AudioCfg& cfg) : m_cfg(cfg) {}

    // Teaches the resource registry to make clips from sound files.
    static void RegisterClipLoader();

    // The cached clip (which may be empty), or load and cache it; null for a name the table lacks.
    std::shared_ptr<Engine::AudioClip> GetAudioClip(const std::string& audioName);
    // The cached clip or null; never loads.
    std::shared_ptr<Engine::AudioClip> GetExistAudioClip(const std::string& audioName) const;

    std::map<std::string, std::shared_ptr<Engine::AudioClip>, std::less<>> m_name2Clip;

private:
    const AudioCfg& m_cfg;
};
