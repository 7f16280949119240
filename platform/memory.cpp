/*
 * Reserving first gives the advice an address; the resize then fills that same block without
 * reallocating.
 */
#include "platform/memory.h"

namespace korvane::platform {

std::vector<std::uint8_t> LargeBuffer(std::size_t size) {
    std::vector<std::uint8_t> buffer;
    buffer.reserve(size);
    AdviseLargeBuffer(buffer.data(), size);
    buffer.resize(size);
    return buffer;
}

}  // namespace korvane::platform
