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

// Sends one file to the desktop's trash (the recycle bin); true when it went there.
bool MoveToTrash(const std::string& path);

// Whether MoveToTrash takes exactly the file at path: where the trash is handed the name as text,
// a name that is not valid text in the file system's encoding would come back as other bytes,
// which may name another file.
bool TrashKeepsName(const std::string& path);

}  // namespace korvane::platform
