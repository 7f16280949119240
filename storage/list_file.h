#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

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

// What a read of the list file came to: taken, or why it was refused. An entry that points outside
// the root (EscapesRoot) refuses only itself: it is read as removed and named in outside.
struct ListRead {
    std::optional<std::string> refusal;
    std::vector<std::int32_t> outside;  // the refused entries' indexes
    bool ok() const { return !refusal; }
};

// Reads the list file at path into list (cleared first). A refused file leaves the list empty.
ListRead ReadListFile(const std::string& path, PictureList& list);

// What a write of the list file came to: why it failed (nothing when it was written, the previous
// file then unchanged), and the stamp of the file it wrote.
struct ListSave {
    std::optional<std::string> failure;
    platform::FileStamp written;
    bool ok() const { return !failure; }
};

// Writes list to path so that the file is replaced whole or not at all; an empty list removes the
// file instead. Safe on another thread while the list it was given is not changed (a snapshot).
// When a share refuses to replace the list past every retry (another computer keeps it open), the
// complete new list is kept beside it under PendingListPath, the old list left whole: the next
// save, on whichever computer, takes the pending list's marks (ChangesOnDisk, LoadList) and
// removes it once the list itself is replaced.
ListSave WriteListFile(const std::string& path, const PictureList& list);
std::string PendingListPath(const std::string& listPath);

// What another copy of the list (another instance's save) holds that this one does not.
enum class TakeFromOther {
    Everything,      // its Shown and Removed marks and its new entries
    RemovalsAndNew,  // a lap was begun here since: its Shown marks belong to the lap before
};

struct ListChanges {
    std::vector<std::int32_t> shown;    // entries of this list that the other has shown
    std::vector<std::int32_t> removed;  // ... and removed
    struct Entry {
        std::string path;
        std::uint8_t shown = 0;
        std::uint8_t removed = 0;
    };
    std::vector<Entry> added;  // entries only the other has, with its marks
    bool empty() const { return shown.empty() && removed.empty() && added.empty(); }
    // Keeps only what TakeFromOther::RemovalsAndNew takes: no Shown mark of the other's.
    void DropShown();
};

// Compares by path: what other adds to list (marks are only ever added, never taken away).
ListChanges ChangesFrom(const PictureList& other, const PictureList& list, TakeFromOther take);

// Appends those of entries whose path is not among list's entries from firstNew on (the entries
// list gained since the paths were compared with it; none when firstNew is 0). Answers how many.
std::int32_t AppendAbsent(PictureList& list, std::span<const ListChanges::Entry> entries,
                          std::int32_t firstNew);

// Brings changes into list; the counters follow the flags afterwards. firstNew, when not 0, is the
// first of the entries list has gained since the changes were found: an added entry that is
// already among them is not added twice.
void ApplyChanges(const ListChanges& changes, PictureList& list, std::int32_t firstNew = 0);

// Brings another copy of the list into list: ChangesFrom and ApplyChanges at once.
void MergeListFile(const PictureList& other, PictureList& list,
                   TakeFromOther take = TakeFromOther::Everything);

// When the list file at path is not the one known (another instance on the same root saved since
// it was read or written here), what it holds that list does not; known becomes the file seen.
// A pending list beside it (a save the share kept from replacing the list) is taken too.
ListChanges ChangesOnDisk(const std::string& path, platform::FileStamp& known,
                          const PictureList& list, TakeFromOther take);

// Merges what another instance saved since the session read or wrote the list file, then writes
// the list, holding the list file's lock from the read to the replacement. Answers why the list
// could not be saved, nothing when it was.
std::optional<std::string> SaveListFile(Session& session, TakeFromOther take);

// Removes the list file; a missing file or a failure is not reported.
void DeleteListFile(const Session& session);

// What a rebuild came to.
struct Rebuilt {
    // Pictures left out because their path is too long for a list entry.
    std::int32_t leftOut = 0;
    // Files of the further formats left out (the session does not take them).
    std::int32_t otherFormats = 0;
    // False when the walk was stopped: session.List was left as it was.
    bool complete = true;
};

// Rebuilds session.List by walking session.RootFolder, reporting to progress. The new list is built
// aside and takes the place of the old one only when the walk has ended; then
// session.OtherFormatsLeftOut is the walk's count.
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
// replacement of the list file at listPath: held from before the list file is read to after it is
// replaced, so that two saves at once (two instances told to end by one logout) never lose
// either's marks.
// A save takes well under a second, also over a share: a holder that keeps the lock far longer
// hangs, and a save at the end goes on without it rather than hang as well (merging first, so that
// its marks are never dropped); a background save gives up sooner, and is tried again.
inline constexpr int kEndSavePatienceMs = 10000;
inline constexpr int kBackgroundSavePatienceMs = 2000;
std::unique_ptr<platform::FileLock> LockListFile(const std::string& listPath,
                                                 int patienceMs = kEndSavePatienceMs);

// Saves list to the list file at path under its lock: merge (which brings in what another
// instance saved) runs once the lock is taken, then the list is written. A save whose lock another
// took over while it ran (a stalled save, taken for stale; or made at the same moment through a
// share's client that cannot make a file exclusively) may cross that one's save: it looks before
// it writes and after, and saves again under a lock of its own, up to kSaveAttempts times. A lock
// another holds past patienceMs: with heldBy, the save gives way (nothing, heldBy the holder);
// without, it goes on without the lock, merging first.
inline constexpr int kSaveAttempts = 3;
std::optional<ListSave> SaveUnderLock(const std::string& path, const PictureList& list,
                                      int patienceMs, const std::function<void()>& merge,
                                      std::string* heldBy);

}  // namespace korvane
