#include "platform/threads.h"

#include "platform/windows/win32.h"

namespace korvane::platform {

void RunOnlyWhenIdle() {
    ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_IDLE);
}

}  // namespace korvane::platform
