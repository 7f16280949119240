#include "platform/memory.h"

namespace korvane::platform {

// Large pages on Windows need a privilege that ordinary users lack: no hint to give.
void AdviseLargeBuffer(void*, std::size_t) {}

}  // namespace korvane::platform
