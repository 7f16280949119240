#pragma once

#include <cstdint>
#include <functional>
#include <future>
#include <optional>
#include <string>

#include "core/session.h"
#include "storage/list_file.h"

namespace korvane {

// Saves the session's list while the viewer runs, so that a crash, a power cut or a lost display
// costs at most the time since the last save. The list is copied on the calling thread (its flags
// only: a million entries take two megabytes) and written on a worker thread with the same atomic
// write as a save at close; the caller's thread never waits for the disk.
class BackgroundSave {
  public:
    // done runs on the worker thread when a save has ended; Collect tells how it went.
    explicit BackgroundSave(std::function<void()> done = {}) : done_(std::move(done)) {}
    ~BackgroundSave() { Wait(); }
    BackgroundSave(const BackgroundSave&) = delete;
    BackgroundSave& operator=(const BackgroundSave&) = delete;

    // Starts a save when the list changed since the last one started and none is running. What
    // another instance saved meanwhile is merged first. False when nothing was started.
    bool Start(Session& session);

    // The outcome of a save that has ended since the last call: why it failed, or nothing when the
    // file was written (the session then knows the file as its own). Nothing at all while a save
    // runs or when none ended.
    std::optional<ListSave> Collect(Session& session);

    // Waits for a running save to end (its outcome is dropped).
    void Wait();

    // Waits for a running save to end and takes its outcome in (the session then knows the file
    // it wrote): before the list is saved or rebuilt on the caller's thread.
    void Finish(Session& session) {
        Wait();
        Collect(session);
    }

    // The list is saved as it is now by somebody else: nothing to do until it changes again.
    void MarkSaved(const Session& session) { savedRevision_ = session.List.Revision(); }

    bool Running() const { return running_.valid(); }

  private:
    std::function<void()> done_;
    std::future<ListSave> running_;
    std::string path_;  // what the running save writes
    std::uint64_t savedRevision_ = 0;
};

}  // namespace korvane
