#pragma once

#include <string>

// File-system queries the model needs. Paths are the platform's native bytes.
namespace korvane::platform {

// True when anything (file, folder, device, ...) exists at path. Symbolic links are followed, so a
// dangling link does not exist.
bool PathExists(const std::string& path);

// True only when the file system answers that nothing is at path (the name, or a folder on its
// way, does not exist). A folder that cannot be read, a share that does not answer, a name the
// system cannot take: not known to be absent, false.
bool SurelyAbsent(const std::string& path);

// True when path can be opened for reading as a file and closed again. A folder never can, even
// where the operating system would hand out a descriptor for it.
bool OpensAsFile(const std::string& path);

// True when both paths name the same file or folder on disk (the same device and inode), however
// they are spelt. False when either does not exist.
bool SameFile(const std::string& a, const std::string& b);

// path made absolute against the working folder (bytes joined, nothing resolved); an absolute
// path as it is. What the desktop is handed: it takes no relative path.
std::string AbsolutePath(const std::string& path);

// The full path of the running executable, or an empty text when the platform cannot tell.
std::string ExecutablePath();

}  // namespace korvane::platform
