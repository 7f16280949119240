#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/paths.h"
#include "core/session.h"
#include "platform/files.h"
#include "storage/folder_scan.h"

namespace korvane {

// The list file "_random.dat": the picture list with its lap state, so that a lap survives a
// restart and a large tree need not be walked at every start.
//
//   file:  container length - 1 (4 bytes, signed, little-endian) | HE3 container
//   block: EntryCount (4) | UnshownCount (4) | EntryCount records of 258 bytes:
//          the relative path, NUL-padded to 256 bytes | Shown (1) | Removed (1)
//
// The block is streamed through the codec record by record in both directions; it never exists
// whole in memory.

// Reads the list file at path into list (cleared first). Answers nothing when the file was taken,
// otherwise why it was refused; the list is then empty again.
std::optional<std::string> ReadListFile(const std::string& path, PictureList& list);

// What a write of the list file came to: why it failed (nothing when it was written, the previous
// file then unchanged), and the stamp of the file it wrote.
struct ListSave {
    std::optional<std::string> failure;
    platform::FileStamp written;
    bool ok() const { return !failure; }
};

// Writes list to path so that the file is replaced whole or not at all; an empty list removes the
// file instead. Safe on another thread while the list it was given is not changed (a snapshot).
ListSave WriteListFile(const std::string& path, const PictureList& list);

// Brings another copy of the list into list, by path: an entry shown or removed in either is shown
// or removed here, and entries only the other has are added with its marks. The counters follow
// the flags afterwards.
void MergeListFile(const PictureList& other, PictureList& list);

// When the list file changed on disk since the session read or wrote it (another instance on the
// same root saved), merges that file into the session's list, so that its next save loses
// nothing either side did.
void TakeChangesOnDisk(Session& session);

// Removes the list file; a missing file or a failure is not reported.
void DeleteListFile(const Session& session);

// What a rebuild came to.
struct Rebuilt {
    // Pictures left out because their path is too long for a list entry.
    std::int32_t leftOut = 0;
    // False when the walk was stopped: session.List was left as it was.
    bool complete = true;
};

// Rebuilds session.List by walking session.RootFolder, reporting to progress. The new list is built
// aside and takes the place of the old one only when the walk has ended.
Rebuilt RebuildList(Session& session, ScanProgress& progress);

// The list file and the folder scan behind InitPaths and the viewer's commands.
class ListFileStore final : public ListStore {
  public:
    // Makes the progress window for a walk: made hidden with the busy pointer, it restores the
    // pointer and goes away when released.
    using ProgressFactory = std::function<std::unique_ptr<ScanProgress>()>;

    explicit ListFileStore(ProgressFactory makeProgress) : makeProgress_(std::move(makeProgress)) {}

    // From the list file when useListFile and the file is sound; otherwise rebuilt by walking the
    // root, except that the program's own folder is never walked (its list is left empty).
    ListSource LoadList(Session& session, bool useListFile) override;
    void StopBuilding() override;
    // Merges what another instance wrote meanwhile, then writes the list, holding the list's lock
    // from the read of the other's save to the replacement.
    std::optional<std::string> SaveList(Session& session) override;

  private:
    ProgressFactory makeProgress_;
    ScanProgress* walking_ = nullptr;  // the progress of the walk LoadList runs, if any
};

// The lock that every instance on a root takes around the merge of another's save and the
// replacement of the list file: held from before the list file is read to after it is replaced,
// so that two saves at once (two instances told to end by one logout) never lose either's marks.
std::unique_ptr<platform::FileLock> LockListFile(const Session& session);

}  // namespace korvane
