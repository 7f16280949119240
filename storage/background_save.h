#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "core/session.h"
#include "storage/list_file.h"

namespace korvane {

// Saves the session's list while the viewer runs, so that a crash, a power cut or a lost display
// costs at most the time since the last save. The list is copied on the calling thread (its flags
// only: a million entries take two megabytes) and written on a worker thread with the same atomic
// write as a save at close; the caller's thread never waits for the disk.
//
// The caller asks at a steady period (Start) and takes each outcome in (Collect) when the worker
// says it is there. A period that finds a save still running is not lost: the next save starts as
// soon as that one's outcome is taken, so every change is on disk within one period and the time
// of one save.
class BackgroundSave {
  public:
    // done runs on the worker thread once a save's outcome can be collected.
    explicit BackgroundSave(std::function<void()> done = {}) : done_(std::move(done)) {}
    ~BackgroundSave() { Wait(); }
    BackgroundSave(const BackgroundSave&) = delete;
    BackgroundSave& operator=(const BackgroundSave&) = delete;

    // Starts a save when the list changed since the last one started and none is running (one
    // running is remembered: Collect starts the next). What another instance saved meanwhile is
    // merged first. False when nothing was started.
    bool Start(Session& session);

    // The outcome of a save that has ended since the last call: why it failed, or nothing when the
    // file was written (the session then knows the file as its own). Nothing at all while a save
    // runs or when none ended. A period missed while it ran starts the next save here.
    std::optional<ListSave> Collect(Session& session);

    // Waits for a running save to end; its outcome stays to be collected.
    void Wait();

    // Waits for a running save to end and takes its outcome in (the session then knows the file
    // it wrote): before the list is saved or rebuilt on the caller's thread. Starts nothing.
    void Finish(Session& session);

    // The list is saved as it is now by somebody else: nothing to do until it changes again.
    void MarkSaved(const Session& session) { savedRevision_ = session.List.Revision(); }

    bool Running() const { return worker_.joinable(); }

  private:
    std::optional<ListSave> Take(Session& session);

    std::function<void()> done_;
    std::thread worker_;
    std::mutex mutex_;
    std::optional<ListSave> outcome_;  // set by the worker, before done_ runs
    std::string path_;                 // what the running save writes
    std::uint64_t savedRevision_ = 0;
    bool missed_ = false;  // a period came while a save ran
};

}  // namespace korvane
