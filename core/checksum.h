#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace korvane {

// The 32-bit checksum by which a copy of the imaging component is recognised: the length XOR the
// little-endian 32-bit words of the file as follows. n = length / 4, rounded half to even; for
// i = 1..n, an odd i XORs word i, an even i XORs words i - 1 and i (so the result is the length XOR
// every even-numbered word, XOR the last word when n is odd). Bytes past the end count as 0. A file
// shorter than 4 bytes answers its length.
std::int32_t FileChecksum(std::span<const std::uint8_t> bytes);

// The same of a file; throws std::runtime_error when it cannot be read.
std::int32_t FileChecksum(const std::string& path);

}  // namespace korvane
