#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvane::platform {

// Tells the system that a large buffer about to be filled would do well on huge pages: a
// quarter-gigabyte list block then takes a few hundred page faults instead of tens of thousands.
// A hint only; nothing happens where the system has no such thing.
void AdviseLargeBuffer(void* data, std::size_t size);

// The most memory the process has held at once so far, in bytes (its peak resident set on Linux,
// its peak working set on Windows); 0 where it cannot be known.
std::uint64_t PeakMemoryBytes();

// A zero-filled byte buffer of the given size, advised as above before it is first touched.
std::vector<std::uint8_t> LargeBuffer(std::size_t size);

}  // namespace korvane::platform
