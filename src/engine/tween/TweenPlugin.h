#pragma once

namespace Engine {

// How a tweener moves a value of type T: the change between two values, a value plus a change, and
// the value at an eased progress. Tweeners hold their plug-in, so one plug-in may carry options (the
// colour plug-in's alpha-only switch).
template <class T>
class TweenPlugin {
public:
    virtual ~TweenPlugin() = default;

    // end - start: what the tween travels in one loop.
    virtual T Change(const T& start, const T& end) const = 0;
    // value + change * times (relative end values and incremental loops).
    virtual T Offset(const T& value, const T& change, float times) const = 0;
    // The value at eased progress t, which back and elastic curves take outside 0..1.
    virtual T Evaluate(const T& start, const T& change, float t) const { return Offset(start, change, t); }

    // Whether the written value keeps some channels of the target's current one (read back each step).
    virtual bool mergesWithCurrent() const { return false; }
    virtual T Merge(const T& current, const T& value) const {
        (void)current;
        return value;
    }
};

}  // namespace Engine
