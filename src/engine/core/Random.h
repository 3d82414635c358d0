#pragma once

#include <cstdint>

namespace Engine {

// Random numbers for game code: one generator for the whole process (a Mersenne twister), seeded
// from the system's entropy on first use unless InitState came first. Safe to call from any thread;
// a fixed seed gives a fixed sequence only while one thread draws.
class Random {
public:
    static void InitState(std::uint32_t seed);

    // Uniform in [0, 1], both ends included.
    static float value();

    // Uniform in [minInclusive, maxExclusive); minInclusive when the range is empty (max <= min).
    static int Range(int minInclusive, int maxExclusive);

    // Uniform between the two bounds, both included; reversed bounds give a value between them.
    static float Range(float minInclusive, float maxInclusive);
};

}  // namespace Engine
