#pragma once

#ifdef _WIN32
#include "platform/windows/win32.h"
// After windows.h; K32GetProcessMemoryInfo lives in kernel32, no extra library to link.
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

#include <cstdint>

namespace korvane::testing {

// The most memory this process has held at once so far, in kilobytes.
inline std::int64_t PeakMemoryKiB() {
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!::K32GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters))
        return 0;
    return static_cast<std::int64_t>(counters.PeakWorkingSetSize / 1024);
#else
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
#endif
}

}  // namespace korvane::testing
