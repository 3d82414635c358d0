#pragma once

#include <functional>
#include <string>

#include "engine/core/Behaviour.h"

// Animation clips call AniMsgStr by name with a text; whoever set aniEvent hears it.
class AnimationEventTrigger : public Engine::Behaviour {
public:
    std::function<void(const std::string&)> aniEvent;

    void AniMsgStr(const std::string& msg);
};
