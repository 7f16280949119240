#pragma once

// Threads that work ahead of the user.
namespace korvane::platform {

// Lets the calling thread run only when nothing else wants the processor: work done ahead must
// never slow down the work a key press asked for.
void RunOnlyWhenIdle();

}  // namespace korvane::platform
