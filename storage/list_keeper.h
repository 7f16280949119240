#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/paths.h"
#include "core/session.h"
#include "storage/background_save.h"
#include "storage/background_update.h"
#include "storage/list_file.h"

namespace korvane {

// The one keeper of the list file while the viewer runs: it opens a root's list (read from
// "_random.dat", or built by walking the root), rebuilds it, saves it in the background and at the
// end, and merges what another instance on the same root saved. The window asks it; nothing else
// reads or writes the list file meanwhile.
//
// When the list file is written:
// - in the background, at the first period after a change (Tick; the window's thread only copies
//   the flags, the worker reads and merges another's save and writes), but never sooner after the
//   last background save than twenty times that save's length: a save writes the whole list;
// - before another root is opened (Open), and after a rebuild (Rebuild);
// - at the next background save after an update appended pictures (CollectUpdate);
// - at the end (SaveNow): a close, a signal, a logout, a lost display; Erase deletes it instead.
//
// Marks are only ever added by a merge, but a lap begun here since the list was opened (Reset
// viewer, the end of a lap, a rebuild) is not undone by another instance's older save: from then on
// only its removals and new entries are taken, never its Shown marks of the lap before.
class ListKeeper {
  public:
    // Loads and walks go through store (the progress window of a walk); saves are the list
    // file's.
    ListKeeper(Session& session, ListStore& store);
    ListKeeper(const ListKeeper&) = delete;
    ListKeeper& operator=(const ListKeeper&) = delete;

    // Runs on the save's worker thread once a background save's outcome can be collected. A save
    // running is waited for before the call is replaced (by nothing, when its receiver goes).
    void OnSaveEnded(std::function<void()> saveEnded);

    // Makes the root named by text the session's (as InitPaths does), the current root's list
    // saved first, and prepares its lap. False when the new root's walk was stopped: the session
    // stays as it was. An update under way for the old root ends.
    bool Open(std::string_view text);
    // Where the list of the root opened last came from.
    ListSource Opened() const { return opened_; }

    // The lap as the opened list leaves it: live entries counted, a new lap when it had ended.
    // Part of opening a list: every instance that opens an ended lap begins the same new one, so
    // this lap takes another instance's marks as any other.
    void PrepareLap();

    // Rebuilds the list by walking the root, starts a new lap and saves. Abandoned when the walk
    // was stopped: the old list stays.
    ListSource Rebuild();

    // Ends a walk that Open or Rebuild runs, and an update's (the program is asked to end).
    void StopBuilding() {
        store_.StopBuilding();
        update_.Stop();
    }

    // Starts looking for pictures added below the root, in the background (see BackgroundUpdate);
    // done runs on the walk's thread once CollectUpdate has something. False for the program's
    // own folder, which is never walked.
    bool StartUpdate(std::function<void()> done);
    // Ends the update's walk; what it found is dropped.
    void StopUpdate() { update_.Stop(); }
    // On the window's thread: the new pictures appended to the list and the gone ones marked
    // removed, and how many of each.
    // Nothing while a background save runs: its copy of the list shares the paths, which the
    // first append would copy whole (tens of milliseconds for a million entries); the outcome
    // waits for the save's to be collected, and is taken after it.
    std::optional<UpdateOutcome> CollectUpdate() {
        if (autosave_.Running())
            return std::nullopt;
        return update_.Collect(session_);
    }

    // The background save's period: a save starts when the list changed, none runs, and the last
    // one ended long enough ago.
    void Tick();
    // On the window's thread, when told that a save ended: its outcome, the other instance's
    // marks brought in. Nothing when no save ended.
    std::optional<ListSave> Collect();
    // Whether the save Collect told of waited for another computer's (see BackgroundSave).
    bool SaveWaited() const { return autosave_.LastWaited(); }

    // Saves the list now, after any background save: why it could not, nothing when it was.
    std::optional<std::string> SaveNow();
    // Deletes the list file (after any background save ends).
    void Erase();

  private:
    TakeFromOther TakeNow() const;

    Session& session_;
    ListStore& store_;
    std::function<void()> saveEnded_;
    BackgroundSave autosave_;
    BackgroundUpdate update_;
    ListSource opened_ = ListSource::Built;
    std::uint64_t lapOfFile_ = 0;                       // the lap the list had when it was opened
    std::chrono::steady_clock::time_point nextSave_{};  // no background save starts before
};

}  // namespace korvane
