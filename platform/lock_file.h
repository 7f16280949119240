#pragma once

#include <optional>
#include <string>

// What FileLock (platform/file_lock.cpp) needs of each system: the lock file's own operations.
namespace korvane::platform::lock_file {

enum class Made { Created, Exists, Failed };

// Creates path with text, exclusively: Exists when there is a file of that name already (another
// holder's), Failed when none can be made (a read-only folder).
Made CreateExclusive(const std::string& path, const std::string& text);
// Writes text over the start of an existing file (its holder renews it so: the file system then
// gives it its own time, whatever this computer's clock says). False when there is no such file.
bool Rewrite(const std::string& path, const std::string& text);
// Its first kilobyte (what its holder wrote into it).
std::string Read(const std::string& path);
// The name of this computer, as the network knows it.
std::string ComputerName();
int ProcessId();
// Whether a process of this computer with that id runs.
bool ProcessRuns(int id);

}  // namespace korvane::platform::lock_file
