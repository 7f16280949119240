/*
 * Splits the process's wide command line and converts each argument to UTF-8, using argv only when
 * the split fails.
 */
#include "platform/command_line.h"

#include "platform/windows/win32.h"

#include <shellapi.h>  // after the system header it needs

namespace korvane::platform {

std::vector<std::string> ProgramArguments(int argc, const char* const* argv) {
    int count = 0;
    // The array and its strings are one allocation, so a single LocalFree releases them.
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr)
        return {argv, argv + argc};
    std::vector<std::string> arguments;
    arguments.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        arguments.push_back(win32::Utf8(wide[i]));
    ::LocalFree(wide);
    return arguments;
}

}  // namespace korvane::platform
