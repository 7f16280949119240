#include "platform/memory.h"

#include "platform/windows/win32.h"
// After windows.h; K32GetProcessMemoryInfo lives in kernel32, no extra library to link.
#include <psapi.h>

namespace korvane::platform {

// Large pages on Windows need a privilege that ordinary users lack: no hint to give.
void AdviseLargeBuffer(void*, std::size_t) {}

std::uint64_t PeakMemoryBytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!::K32GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters))
        return 0;
    return counters.PeakWorkingSetSize;
}

}  // namespace korvane::platform
