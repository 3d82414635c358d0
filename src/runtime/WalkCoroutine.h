#pragma once

#include <functional>

#include "engine/core/Behaviour.h"
#include "engine/core/Routine.h"

// Spreads a long run of calls over frames: calls cb(0), cb(1), ... until it answers false, pausing
// `interval` seconds of scaled time after every `step` calls. The first batch runs inside the call that
// starts the walk. The walk's scene object is destroyed when it ends; destroying it earlier stops the
// walk, and an exception from cb ends the walk (the engine logs it) and leaves the object in place.
class WalkCoroutine : public Engine::Behaviour {
public:
    // A new scene object "WalkCoroutine" carrying the walk.
    static void DoWalk(float interval, int step, std::function<bool(int)> cb);
    // Starts a walk on this component.
    void Init(float interval, int step, std::function<bool(int)> cb);

private:
    Engine::Routine Walk(float interval, int step, std::function<bool(int)> cb);
};
