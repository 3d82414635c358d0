/*
 * Turns an audio name into a clip: the map is tried first, then the table row supplies the id
 * under which the resource registry makes the clip. The loader registered here is what builds
 * clips from an asset's bytes.
 */
#include "audio/AudioCache.h"

#include "audio/AudioCfg.h"
#include "engine/audio/AudioClip.h"
#include "resources/registry/ResourceManager.h"

void AudioCache::RegisterClipLoader() {
    ResourceManager::instance().RegisterLoader<Engine::AudioClip>(
        // A clip is named after its file, as the engine's clips are: "Audio/greet.wav" is "greet".
        [](const std::shared_ptr<Engine::Asset>& asset) {
            return Engine::AudioClip::Load(asset->bytes(), ResourceConfigItem::NameOf(asset->name()));
        });
}

std::shared_ptr<Engine::AudioClip> AudioCache::GetAudioClip(const std::string& audioName) {
    if (auto it = m_name2Clip.find(audioName); it != m_name2Clip.end()) return it->second;
    const AudioCfgItem* row = m_cfg.GetAudioCfg(audioName);
    // An unknown name is not cached, so a later request searches the table again.
    if (!row) return nullptr;
    std::shared_ptr<Engine::AudioClip> clip =
        ResourceManager::instance().Instantiate<Engine::AudioClip>(row->id);
    m_name2Clip.emplace(audioName, clip);
    return clip;
}

std::shared_ptr<Engine::AudioClip> AudioCache::GetExistAudioClip(const std::string& audioName) const {
    auto it = m_name2Clip.find(audioName);
    // Null can mean a name never requested or one remembered as failed.
    return it == m_name2Clip.end() ? nullptr : it->second;
}
