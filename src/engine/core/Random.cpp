#include "engine/core/Random.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <random>

namespace Engine {

namespace {

struct Generator {
    std::mutex mutex;
    std::optional<std::mt19937> engine;

    std::uint32_t Next() {
        if (!engine) {
            std::random_device device;
            std::seed_seq seed{device(), device(), device(), device()};
            engine.emplace(seed);
        }
        return static_cast<std::uint32_t>((*engine)());
    }
};

Generator& TheGenerator() {
    static Generator generator;
    return generator;
}

}  // namespace

void Random::InitState(std::uint32_t seed) {
    Generator& g = TheGenerator();
    std::lock_guard lock(g.mutex);
    g.engine.emplace(seed);
}

float Random::value() {
    Generator& g = TheGenerator();
    std::uint32_t bits;
    {
        std::lock_guard lock(g.mutex);
        bits = g.Next();
    }
    // Dividing by the largest output (not by 2^32) is what makes 1 reachable.
    return static_cast<float>(static_cast<double>(bits) / 4294967295.0);
}

int Random::Range(int minInclusive, int maxExclusive) {
    if (maxExclusive <= minInclusive) return minInclusive;
    // The span is at most 2^32 - 1, so one 32-bit draw covers it; draws past the last whole multiple
    // of the span are thrown away so every value is equally likely.
    const auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) - minInclusive);
    const std::uint64_t limit = (std::uint64_t{1} << 32) / span * span;
    Generator& g = TheGenerator();
    std::uint64_t draw;
    {
        std::lock_guard lock(g.mutex);
        do {
            draw = g.Next();
        } while (draw >= limit);
    }
    return static_cast<int>(static_cast<std::int64_t>(minInclusive) + static_cast<std::int64_t>(draw % span));
}

float Random::Range(float minInclusive, float maxInclusive) {
    const double t = value();
    // In double so that the widest float range does not overflow to infinity; the clamp keeps the
    // rounding back to float inside the bounds.
    const double v = minInclusive + (static_cast<double>(maxInclusive) - minInclusive) * t;
    const float lo = std::min(minInclusive, maxInclusive);
    const float hi = std::max(minInclusive, maxInclusive);
    return std::clamp(static_cast<float>(v), lo, hi);
}

}  // namespace Engine
