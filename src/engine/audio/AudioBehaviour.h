#pragma once

#include "engine/core/Behaviour.h"

namespace Engine {

// The base of the behaviours that make sound (AudioSource today), so code and scripts can hold any of
// them as one kind.
class AudioBehaviour : public Behaviour {};

}  // namespace Engine
