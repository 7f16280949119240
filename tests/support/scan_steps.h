#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <thread>
#include <utility>

#include "storage/folder_scan.h"

namespace korvane::testing {

// A walk's progress that runs a step at its first report (a close request arriving while the walk
// lets events in, say), given the number of files seen so far.
class StepAtFirstReport final : public ScanProgress {
  public:
    explicit StepAtFirstReport(std::function<void(std::int32_t)> step) : step_(std::move(step)) {}
    void Progress(std::int32_t, std::int32_t seen) override {
        if (step_)
            std::exchange(step_, nullptr)(seen);
    }

  private:
    std::function<void(std::int32_t)> step_;
};

// The walk reports once a wall-clock second: from the start of a new second on, its first file
// brings a report.
inline void WaitForTheNextSecond() {
    const std::time_t now = std::time(nullptr);
    while (std::time(nullptr) == now)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

}  // namespace korvane::testing
