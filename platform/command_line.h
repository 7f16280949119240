#pragma once

#include <string>
#include <vector>

namespace korvane::platform {

#ifdef _WIN32
// The program's arguments (its own name first) in the program's spelling of paths. On Windows that
// is UTF-8 read from the wide command line: the argv of main holds the ANSI code page's lossy form,
// where a name outside it is "?".
std::vector<std::string> ProgramArguments(int argc, const char* const* argv);
#else
inline std::vector<std::string> ProgramArguments(int argc, const char* const* argv) {
    return {argv, argv + argc};
}
#endif

}  // namespace korvane::platform
