#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/session.h"
#include "storage/folder_scan.h"
#include "storage/list_file.h"

namespace korvane {

// Bringing a list up to date with the tree below its root without losing its lap: the root is
// walked as a rebuild walks it, every picture the list does not hold joins it at its end,
// unshown, and an entry whose file is surely gone (removed outside Korvane) is marked removed.
// Nothing else changes: every entry keeps its place (so every file id stays), an entry the walk
// did not meet stays unless the file system says its file is not there (a folder that cannot be
// read, or a share that does not answer, is not a folder that is gone; a walk that met no picture
// at all, an empty mount point say, removes nothing). A removed entry whose file the walk meets
// again (put back from the trash by hand, say) comes back in its place, unshown, unless a file of
// its name lies in the stasis folder (set aside, and its place taken by another).

// What a walk found that the list lacks.
struct NewPictures {
    std::vector<ListChanges::Entry> entries;  // in walk order, both flags 0
    std::int32_t leftOut = 0;                 // pictures whose path is too long for an entry
    std::int32_t otherFormats = 0;            // files of the further formats not taken, absent
    std::vector<std::int32_t> gone;           // live entries whose files are surely not there
    std::vector<std::int32_t> back;           // removed entries whose files the walk met again
    // Entries an older Windows build wrote with '\' between folders, met by the walk under the
    // '/' of this system: each with the path it is to be spelt with (Linux only).
    std::vector<std::pair<std::int32_t, std::string>> respelt;
    bool complete = false;  // false: the walk was stopped (or had no list)
};

// The list to compare with, once it is there: it may still be being read on another thread when
// the walk starts. nullptr: there is none (the walk then stops).
using ListToCompare = std::function<const PictureList*()>;

// Walks paths.RootFolder as a rebuild does and keeps the pictures the list does not hold. The
// walk runs on the calling thread from the start; the paths it finds are looked up on a second
// thread, as soon as the list is there. lowestPriority: that thread runs at the lowest priority
// too (the caller's own thread is the caller's business).
NewPictures FindNewPictures(const Session& paths, const ListToCompare& list, ScanProgress& progress,
                            bool lowestPriority = false);

// Appends what the walk found and list still lacks (firstNew: the first entry list gained since
// it was compared; 0 for none): Shown and Removed 0, LiveCount and UnshownCount grown by the
// number appended, which it answers. An UnshownCount at or below 0 stays: the lap it stands for
// begins anew, the new pictures in it.
std::int32_t AppendNewPictures(PictureList& list, const NewPictures& found, std::int32_t firstNew);

// Marks the entries whose files the walk found gone as removed (those still live), an unshown one
// leaving the lap's count too; answers how many.
std::int32_t RemoveGonePictures(PictureList& list, const NewPictures& found);

// Brings the entries found.back names back into the lap, unshown, those still removed whose files
// are there now (session's root: the walk may have met a file since trashed). Answers how many.
std::int32_t BringBackPictures(PictureList& list, const NewPictures& found, const Session& paths);

// Spells the entries found.respelt names as the walk met them, marks kept. Answers how many.
std::int32_t RespellPictures(PictureList& list, const NewPictures& found);

// What an update of a list file came to.
struct ListFileUpdate {
    std::optional<std::string> refusal;  // no sound list file: why (nothing is rebuilt)
    std::optional<std::string> failure;  // the list could not be written: why
    std::int32_t added = 0;              // new entries, and removed ones whose files are back
    std::int32_t gone = 0;  // entries marked removed: their files are not there any more
    std::int32_t leftOut = 0;
    std::int32_t otherFormats = 0;
};

// Updates the list file of session's root (its paths set): reads it while the root is walked,
// appends what is new, and writes it with the atomic save under the list's lock. Another
// instance's save that landed meanwhile is updated in its place. session.List holds the result.
ListFileUpdate UpdateListFile(Session& session, ScanProgress& progress);

}  // namespace korvane
