#include "platform/threads.h"

#include <sched.h>

namespace korvane::platform {

void RunOnlyWhenIdle() {
    sched_param none{};
    // For the calling thread only (Linux schedules threads one by one); a refusal changes nothing.
    sched_setscheduler(0, SCHED_IDLE, &none);
}

}  // namespace korvane::platform
