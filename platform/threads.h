#pragma once

// Threads of the program's own, as the system sees them.
namespace korvane::platform {

// Names the calling thread (up to 15 bytes are kept): what top, a debugger or a test sees.
void NameThisThread(const char* name);

// For work that may take as long as it likes, as long as nobody waits for it: a walk of the
// picture tree while the viewer shows pictures.
// Puts the calling thread at the lowest CPU and I/O priority the system gives an unprivileged
// user: it runs only on time nothing else wants, and reads the disk when nothing else does.
// Threads it starts later do not inherit this everywhere: each lowers itself. Failures are
// ignored (the thread then runs at its priority as it was).
void LowerThisThreadPriority();

}  // namespace korvane::platform
