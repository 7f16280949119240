#pragma once

namespace korvane {

// Where the start's time goes: with KORVANE_START_TIMELINE set in the environment, each mark is
// told on the standard error as "korvane-timeline MS STAGE", MS on the system's monotonic clock
// (the one the start-up probe reads), so that a probe can set the stages beside its own start and
// its first sight of the picture. Nothing otherwise. Any thread.
void StartMark(const char* stage);

}  // namespace korvane
