#include "core/random.h"

#include <chrono>
#include <random>

namespace korvane {

namespace {

// The one generator of the process. Only the window's thread draws (the read-ahead takes its draw
// ahead on that thread too), so it needs no lock.
std::mt19937_64& Generator() {
    static std::mt19937_64 generator{0x4b6f7276616e65ULL};
    return generator;
}

}  // namespace

void SeedRandom(std::uint64_t seed) {
    Generator().seed(seed);
}

std::uint64_t ClockSeed() {
    const auto now = std::chrono::high_resolution_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
}

double NextRandom() {
    // The top 53 bits make an evenly spaced double in [0, 1); never 1.
    return static_cast<double>(Generator()() >> 11) * 0x1.0p-53;
}

std::int32_t RandomUpTo(std::int32_t limit) {
    const double r = NextRandom();
    const double span =
        limit >= 0 ? static_cast<double>(limit) + 1.0 : static_cast<double>(limit) - 1.0;
    // |span * r| < |span| <= 2^31, and truncation toward zero keeps it within limit's side.
    return static_cast<std::int32_t>(span * r);
}

}  // namespace korvane
