#pragma once

#include <string>

// The desktop shell's services the file and shell commands use. Paths are the platform's native
// bytes; no command line is built from them.
namespace korvane::platform {

// Opens a file or folder with the desktop's default program, handed its absolute path; false when
// the desktop refuses (nothing opens).
bool OpenWithDesktop(const std::string& path);

// Shows a file's folder in the file manager with the file selected; false when no file manager
// answers.
bool ShowInFileManager(const std::string& path);

}  // namespace korvane::platform
