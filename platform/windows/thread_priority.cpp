#include "platform/thread_priority.h"

#include <windows.h>

namespace korvane::platform {

void LowerThisThreadPriority() {
    // Background mode lowers the thread's CPU, I/O and memory priority together.
    if (!::SetThreadPriority(::GetCurrentThread(), THREAD_MODE_BACKGROUND_BEGIN))
        ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_IDLE);
}

}  // namespace korvane::platform
