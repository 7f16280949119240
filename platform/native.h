#pragma once

// The one path separator the program writes and recognises. On Linux a backslash is an ordinary
// character of a file name.
namespace korvane::platform {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

}  // namespace korvane::platform
