#pragma once

#include <cstdint>

// The process's one pseudo-random generator. Every random draw of the program goes through
// RandomUpTo, so a seeded generator makes a whole run repeatable.
namespace korvane {

// Seeds the generator. Start-up seeds it once from the clock; tests seed it with fixed values.
void SeedRandom(std::uint64_t seed);

// A seed that differs from run to run.
std::uint64_t ClockSeed();

// The next value of the generator, uniform in [0, 1).
double NextRandom();

// One draw: for limit >= 0 an integer from 0 to limit, for limit < 0 one from limit to 0, each
// equally likely ((limit + 1) or (limit - 1) times the draw, truncated toward zero).
std::int32_t RandomUpTo(std::int32_t limit);

}  // namespace korvane
