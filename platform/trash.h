#pragma once

#include <optional>
#include <string>

#include "platform/files.h"

// The desktop's trash (the recycle bin on Windows). Paths are the platform's native bytes.
namespace korvane::platform {

// Where a file went in the trash, so that it can be put back.
struct TrashedFile {
    std::string original;  // the path it had
    std::string trashed;   // where it lies in the trash now (empty: the trash does not tell)
    std::string info;      // the trash's record of it (its .trashinfo file; on Windows the
                           // Recycle Bin's identity of the item), if any
    FileStamp sent;        // the file as it lay in the trash once sent: only that one comes back
    // Windows: the bin could not take it, and the user agreed to the shell's question to delete
    // it for good instead. Nothing can bring it back.
    bool forGood = false;
};

// What sending a file to the trash came to: where it went, or why it did not.
struct TrashResult {
    std::optional<TrashedFile> place;
    std::string why;
    bool ok() const { return place.has_value(); }
};

// Sends one file to the trash of its own file system, so that it is never copied: on Linux the
// freedesktop trash (the home trash for the home's file system, the top directory's trash
// otherwise, made when missing), the record written before the file moves, a name already in
// the trash answered by another name, names taken as bytes. On Windows the Recycle Bin, which
// never deletes a file for good unless the user says yes to the shell's question that says so.
TrashResult MoveToTrash(const std::string& path);

// Puts a trashed file back at its original path, never over another file (nor into a folder that
// is gone), and only the very file that was sent (the trash may have been emptied, and another
// file of the same name sent since): why it could not, nothing when it is back. Its record in the
// trash goes.
std::optional<std::string> RestoreFromTrash(const TrashedFile& place);

}  // namespace korvane::platform
