#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

// Within platform/posix only: the one loop that writes a whole buffer to a descriptor.
namespace korvane::platform::posix {

// Writes size bytes, resuming after a signal and after a short write; at, when given, is the
// file offset to write at (pwrite), moved on past what was written. False on an error.
inline bool WriteAll(int fd, const void* data, std::size_t size, off_t* at = nullptr) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    while (size > 0) {
        const ssize_t n = at != nullptr ? ::pwrite(fd, p, size, *at) : ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<std::size_t>(n);
        if (at != nullptr)
            *at += n;
    }
    return true;
}

}  // namespace korvane::platform::posix
