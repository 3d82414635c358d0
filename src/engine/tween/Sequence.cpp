/*
 * Plays tweens and calls placed along one timeline. The building methods add items until the
 * sequence starts, taking ownership of each tween from the tween engine and stretching the total
 * duration. In play, ApplyLoop turns a step of loop time into two eased positions on that
 * timeline, and the forward or backward pass moves the children and fires the calls between them.
 * Items stay in the order they were added, not in time order, so both passes look at the whole
 * list.
 */
#include "engine/tween/Sequence.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/Debug.h"
#include "engine/tween/Tweens.h"

namespace Engine {

namespace {
// NaN, infinite and negative times become 0, so one bad argument cannot spoil the total duration.
double Seconds(float value) {
    return std::isfinite(value) ? std::max(0.0, static_cast<double>(value)) : 0.0;
}
}  // namespace

bool Sequence::Open(const char* what) const {
    if (!IsActive()) {
        Debug::LogError(std::string("Sequence: ") + what + " on a sequence that was killed");
        return false;
    }
    if (started() || isNested()) {
        Debug::LogError(std::string("Sequence: ") + what +
                        (started() ? " after the sequence started" : " on a sequence inside another one"));
        return false;
    }
    return true;
}

void Sequence::Place(double at, Tween* tween) {
    if (!Open("adding a tween")) return;
    const char* refusal = nullptr;
    // This test comes first because the later ones read the tween's fields.
    if (!tween || !tween->IsActive()) {
        refusal = "the tween is null or was killed";
    } else if (tween == this) {
        refusal = "a sequence cannot hold itself";
    } else if (tween->m_parent) {
        refusal = "the tween is already in a sequence";
    } else if (tween->m_started || tween->m_delayElapsed > 0) {
        refusal = "the tween has started playing";
    } else if (tween->m_loops < 0) {
        refusal = "a tween that loops for ever has no end to place after";
    }
    // Ownership moves only after the checks pass, so a refused tween stays with its present owner.
    std::unique_ptr<Tween> owned = refusal ? nullptr : Tweens::Release(tween);
    if (!owned) {
        Debug::LogError(std::string("Sequence: cannot add the tween: ") +
                        (refusal ? refusal : "the tween engine does not hold it"));
        return;
    }
    // The tween's own delay becomes part of its start time and is then cleared, or it would be
    // waited twice. Appending at 2 a tween with delay 0.5 and length 1 starts it at 2.5 and makes
    // the duration at least 3.5. A following Join lines up with 2.5.
    at += tween->m_delay;
    tween->m_delay = 0;
    tween->m_parent = this;
    tween->m_playing = true;
    m_duration = std::max(m_duration, at + tween->FullDuration());
    m_lastStart = at;
    m_items.push_back({at, std::move(owned), {}});
}

void Sequence::PlaceCall(double at, TweenCallback call) {
    if (!Open("adding a call")) return;
    // The last start is left alone, so a Join after a callback still lines up with the last tween
    // placed.
    m_duration = std::max(m_duration, at);
    m_items.push_back({at, nullptr, std::move(call)});
}

Sequence* Sequence::Append(Tween* tween) {
    Place(m_duration, tween);
    return this;
}

Sequence* Sequence::Join(Tween* tween) {
    Place(m_lastStart, tween);
    return this;
}

Sequence* Sequence::Insert(float at, Tween* tween) {
    Place(Seconds(at), tween);
    return this;
}

Sequence* Sequence::AppendInterval(float seconds) {
    if (Open("AppendInterval")) m_duration += Seconds(seconds);
    return this;
}

Sequence* Sequence::PrependInterval(float seconds) {
    if (!Open("PrependInterval")) return this;
    const double shift = Seconds(seconds);
    for (Item& item : m_items)
        item.at += shift;
    // The last start shifts with the items, or a later Join would land too early by the interval.
    m_lastStart += shift;
    m_duration += shift;
    return this;
}

Sequence* Sequence::AppendCallback(TweenCallback call) {
    PlaceCall(m_duration, std::move(call));
    return this;
}

Sequence* Sequence::InsertCallback(float at, TweenCallback call) {
    PlaceCall(Seconds(at), std::move(call));
    return this;
}

void Sequence::BeginLoop(int loop) {
    (void)loop;
    // A yoyo loop carries on from where the last one ended; other loop types put the children back
    // first and make calls at time 0 due again.
    if (loopType() == LoopType::Yoyo) return;
    Rewind();
    m_fresh = true;
}

void Sequence::Rewind() {
    // Going from the last item to the first lets the earliest one write last where several drive
    // the same value.
    for (auto it = m_items.rbegin(); it != m_items.rend() && m_active; ++it) {
        if (it->tween && it->tween->m_started) it->tween->MoveTo(0, false);
    }
}

void Sequence::ApplyLoop(int loop, double from, double to, bool callbacks) {
    const bool back = IsBackwards(loop);
    const double a = EasedFraction(back ? m_duration - from : from) * m_duration;
    const double b = EasedFraction(back ? m_duration - to : to) * m_duration;
    // The direction comes from the eased positions, not from the loop, because an ease that swings
    // back can reverse the motion within a forward loop. In a backward loop of duration 4 with
    // linear ease, a step from 1 to 2 runs from 3 to 2.
    if (b >= a) {
        Forwards(a, b, callbacks);
    } else {
        Backwards(a, b, callbacks);
    }
}

void Sequence::Forwards(double a, double b, bool callbacks) {
    for (std::size_t i = 0; i < m_items.size() && m_active; ++i) {
        Item& item = m_items[i];
        if (!item.tween) {
            // The window leaves out its start, so a call at 1 fires in the step 0 to 1 and not
            // again in 1 to 2. The fresh flag admits a call exactly at the start of a new run.
            const bool due = (item.at > a || (item.at == a && m_fresh)) && item.at <= b;
            if (due && callbacks) Call(item.call);
            continue;
        }
        // Later items may still start earlier, so this skips one item instead of ending the loop.
        if (item.at > b) continue;
        Tween& t = *item.tween;
        const double full = t.FullDuration();
        // A step that jumps past a child's end still moves it to its full length, so it finishes
        // on its final value.
        const double target = std::min(b - item.at, full);
        if (t.m_complete && target >= full) continue;
        t.MoveTo(target, callbacks);
    }
    m_fresh = false;
}

void Sequence::Backwards(double a, double b, bool callbacks) {
    for (std::size_t i = m_items.size(); i-- > 0 && m_active;) {
        Item& item = m_items[i];
        if (!item.tween) {
            // The mirror of the forward window: going from 3 to 2 fires a call at 2 but not one at
            // 3, which keeps a call at the turning point from firing twice.
            if (callbacks && item.at >= b && item.at < a) Call(item.call);
            continue;
        }
        Tween& t = *item.tween;
        if (!t.m_started) continue;
        const double target = std::clamp(b - item.at, 0.0, t.FullDuration());
        // Children only move down here; one already at or before the target is left alone.
        if (target < t.m_position) t.MoveTo(target, callbacks);
    }
    // Back at the start without calling back (a restart): the calls at 0 are due again.
    if (!callbacks && b <= 0) m_fresh = true;
}

bool Sequence::TargetLost() const {
    if (Tween::TargetLost()) return true;
    // One child with a lost target makes the whole sequence count as lost.
    return std::any_of(m_items.begin(), m_items.end(),
                       [](const Item& item) { return item.tween && item.tween->TargetLost(); });
}

void Sequence::MarkDead() {
    for (Item& item : m_items) {
        if (item.tween && item.tween->IsActive()) item.tween->MarkDead();
    }
    Tween::MarkDead();
}

}  // namespace Engine
