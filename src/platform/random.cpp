/*
 * Draws from one engine, created and seeded from the system on first use; draws of both types
 * advance the same sequence.
 */
#include "platform/random.h"

#include <utility>

namespace Tolvan::Platform {

std::mt19937_64& Random::Engine() {
    static std::mt19937_64 engine{std::random_device{}()};
    return engine;
}

int Random::Range(int a, int b) {
    if (b < a) std::swap(a, b);
    return std::uniform_int_distribution<int>(a, b)(Engine());
}

float Random::Range(float a, float b) {
    if (b < a) std::swap(a, b);
    if (a == b) return a;
    // The distribution excludes its upper end, so moving 1.0 one float up lets 1.0 itself come
    // out.
    return std::uniform_real_distribution<float>(a, std::nextafter(b, b + 1.0f))(Engine());
}

} // namespace Tolvan::Platform
