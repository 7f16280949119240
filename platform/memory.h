#pragma once

#include <cstddef>

namespace korvane::platform {

// Tells the system that a large buffer about to be filled would do well on huge pages: a
// quarter-gigabyte list block then takes a few hundred page faults instead of tens of thousands.
// A hint only; nothing happens where the system has no such thing.
void AdviseLargeBuffer(void* data, std::size_t size);

}  // namespace korvane::platform
