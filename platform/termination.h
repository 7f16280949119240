#pragma once

// The system's requests to end the program (a logout, a shutdown, a closed terminal, Ctrl+C), as
// something the event loop can wait on: the signal handler itself only writes one byte.
namespace korvane::platform {

// Catches SIGTERM, SIGHUP and SIGINT from now on (and SIGPIPE, which then only fails the write).
// Answers a descriptor that becomes readable when one of them arrives, or -1 when they cannot be
// caught.
int TerminationRequests();

// Reads away what the requests wrote, so that the descriptor waits again.
void DrainTerminationRequests(int fd);

}  // namespace korvane::platform
