#pragma once
// The engine's shared random generator. The game never seeds it; the command line may, for a
// reproducible run. Integer ranges include both ends.
#include <cstdint>
#include <random>

namespace Tolvan::Platform {

class Random {
public:
    static void Seed(uint64_t seed) { Engine().seed(seed); }
    static int Range(int a, int b); // a..b inclusive (b < a swaps)
    static float Range(float a, float b); // [a, b]
    static float Value() { return Range(0.0f, 1.0f); }
    static std::mt19937_64& Engine();
};

} // namespace Tolvan::Platform
