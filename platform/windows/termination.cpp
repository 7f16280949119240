#include "platform/termination.h"

namespace korvane::platform {

// Windows ends a session with window messages, which Qt hands to the session manager's
// commitDataRequest; there are no signals to catch.
int TerminationRequests() {
    return -1;
}

void DrainTerminationRequests(int) {}

}  // namespace korvane::platform
