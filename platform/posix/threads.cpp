#include "platform/threads.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

namespace korvane::platform {

void NameThisThread(const char* name) {
#ifdef __linux__
    char shortName[16] = {};
    std::strncpy(shortName, name, sizeof shortName - 1);
    ::pthread_setname_np(::pthread_self(), shortName);
#else
    (void)name;
#endif
}

void LowerThisThreadPriority() {
#ifdef __linux__
    // On Linux the nice value and the I/O class belong to the thread (the kernel's task), not the
    // process: named by the thread's own id, the rest of the program keeps its priority.
    const auto self = static_cast<id_t>(::syscall(SYS_gettid));
    ::setpriority(PRIO_PROCESS, self, 19);
    // ioprio_set(IOPRIO_WHO_PROCESS, tid, IOPRIO_CLASS_IDLE << 13): the idle class, whose reads
    // wait for a disk that nobody else is using. (No libc wrapper exists.)
    constexpr int kWhoProcess = 1;
    constexpr int kClassIdle = 3;
    constexpr int kClassShift = 13;
    ::syscall(SYS_ioprio_set, kWhoProcess, static_cast<int>(self), kClassIdle << kClassShift);
#endif
}

}  // namespace korvane::platform
