/*
 * Folds a file's length and its 32-bit words into one value by XOR; the overload for a path reads
 * the file and hands its bytes to the one that computes.
 */
#include "core/checksum.h"

#include <stdexcept>

#include "platform/files.h"

namespace korvane {

std::int32_t FileChecksum(std::span<const std::uint8_t> bytes) {
    const auto length = static_cast<std::uint32_t>(bytes.size());
    std::uint32_t c = length;
    if (bytes.size() < 4)
        return static_cast<std::int32_t>(c);
    // length / 4 rounded to the nearest whole number, halves to even.
    std::size_t n = bytes.size() / 4;
    const std::size_t rest = bytes.size() % 4;
    // 10 bytes give n = 2 and rest 2: n is even and stays, leaving out the last two bytes. 14
    // bytes give n = 3, which becomes 4.
    if (rest > 2 || (rest == 2 && n % 2 == 1))
        ++n;
    const auto word = [&bytes](std::size_t i) {  // word i, 1-based; bytes past the end are 0
        std::uint32_t w = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const std::size_t at = (i - 1) * 4 + k;
            if (at < bytes.size())
                w |= std::uint32_t{bytes[at]} << (8 * k);
        }
        return w;
    };
    for (std::size_t i = 1; i <= n; ++i) {
        // For n = 3 this XORs w1, w1 ^ w2 and w3, which leaves w2 ^ w3.
        c ^= i % 2 == 1 ? word(i) : word(i - 1) ^ word(i);
    }
    return static_cast<std::int32_t>(c);
}

std::int32_t FileChecksum(const std::string& path) {
    const auto file = platform::ReadFileBytes(path);
    if (!file)
        throw std::runtime_error("cannot read " + path);
    return FileChecksum(file->Bytes());
}

}  // namespace korvane
