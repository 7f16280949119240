#pragma once

namespace korvane {

// The process entry: ends at once when another instance runs, seeds the random generator, makes
// the folder on the command line the root and loads its list, then opens the viewer and runs it
// until it closes. Answers the process's exit status.
int Main(int argc, char** argv);

}  // namespace korvane
