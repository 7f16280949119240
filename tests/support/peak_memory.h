#pragma once

#include <cstdint>

#include "platform/memory.h"

namespace korvane::testing {

// The most memory this process has held at once so far, in kilobytes.
inline std::int64_t PeakMemoryKiB() {
    return static_cast<std::int64_t>(platform::PeakMemoryBytes() / 1024);
}

}  // namespace korvane::testing
