/*
 * Writes timing marks for the start-up to standard error, on request.
 */
#include "app/start_timeline.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace korvane {

void StartMark(const char* stage) {
    // Looked up once, at the first mark; setting the variable later changes nothing.
    static const bool on = std::getenv("KORVANE_START_TIMELINE") != nullptr;
    if (!on)
        return;
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::fprintf(stderr, "korvane-timeline %.1f %s\n",
                 std::chrono::duration<double, std::milli>(now).count(), stage);
}

}  // namespace korvane
