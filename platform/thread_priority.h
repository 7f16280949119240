#pragma once

// Work that may take as long as it likes, as long as nobody waits for it: a walk of the picture
// tree while the viewer shows pictures.
namespace korvane::platform {

// Puts the calling thread at the lowest CPU and I/O priority the system gives an unprivileged
// user: it runs only on time nothing else wants, and reads the disk when nothing else does.
// Threads it starts later do not inherit this everywhere: each lowers itself. Failures are
// ignored (the thread then runs at its priority as it was).
void LowerThisThreadPriority();

}  // namespace korvane::platform
