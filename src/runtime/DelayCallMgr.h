#pragma once

#include <functional>
#include <map>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"
#include "engine/core/Routine.h"

// Runs an action once after a delay of scaled time. A call may carry a tag: a new call with the same
// tag replaces the waiting one, and Cancel(tag) stops it.
class DelayCallMgr : public Engine::Behaviour {
public:
    // The manager on its own scene object "DelayCallMgr", made on first use (and again when that
    // object has been destroyed).
    static DelayCallMgr* instance();

    void Call(float delayTime, std::function<void()> cb);
    void Call(const std::string& tag, float delayTime, std::function<void()> cb);
    // Stops the call waiting under the tag and forgets the tag; an unknown tag does nothing.
    void Cancel(const std::string& tag);
    // Stops every waiting call, tagged or not, and forgets all tags.
    void Clear();

    std::size_t tagCount() const { return m_coFuncDic.size(); }

private:
    Engine::Routine DelayCall(float delayTime, std::function<void()> cb);

    std::map<std::string, Engine::Coroutine> m_coFuncDic;
    static inline Engine::Ref<DelayCallMgr> s_instance;
};
