/*
 * Relays a text message to the listener, and drops it when none is set.
 */
#include "ui/AnimationEventTrigger.h"

void AnimationEventTrigger::AniMsgStr(const std::string& msg) {
    if (aniEvent) aniEvent(msg);
}
