#pragma once

#include <chrono>
#include <thread>

namespace korvane::testing {

// Polls done until it holds or the limit passes: whether it held. A wait in a test that never ends
// hides the fault it waits for; one that fails says where.
template <typename Done>
bool WaitUntil(Done done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace korvane::testing
