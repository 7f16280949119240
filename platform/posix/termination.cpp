#include "platform/termination.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <initializer_list>

namespace korvane::platform {

namespace {

int g_writeEnd = -1;

extern "C" void OnTerminationSignal(int) {
    // Only async-signal-safe work here: one byte into the pipe.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_writeEnd, &byte, 1);
    errno = saved;
}

// A write to a connection that is gone (the display's, after the X server ended) must fail as an
// error that the toolkit reports, never end the process before the lap is saved. A handler that
// does nothing, not SIG_IGN: a program started from here gets the default back at exec.
extern "C" void OnBrokenPipe(int) {}

}  // namespace

int TerminationRequests() {
    static int readEnd = -1;
    if (readEnd >= 0)
        return readEnd;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return -1;
    g_writeEnd = ends[1];
    struct sigaction action {};
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGHUP, SIGINT})
        ::sigaction(signal, &action, nullptr);
    struct sigaction pipe {};
    pipe.sa_handler = OnBrokenPipe;
    sigemptyset(&pipe.sa_mask);
    pipe.sa_flags = SA_RESTART;
    ::sigaction(SIGPIPE, &pipe, nullptr);
    readEnd = ends[0];
    return readEnd;
}

void DrainTerminationRequests(int fd) {
    char buffer[64];
    while (::read(fd, buffer, sizeof buffer) > 0) {
    }
}

}  // namespace korvane::platform
