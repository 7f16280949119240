#pragma once

#include <chrono>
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
// only: a million entries take two megabytes); the worker thread takes the list file's lock, reads
// and merges what another instance saved meanwhile into that copy, and writes it with the same
// atomic write as a save at close. The caller's thread never waits for the disk or the lock.
//
// The caller asks at a steady period (Start) and takes each outcome in (Collect) when the worker
// says it is there; the marks another instance's save brought reach the session's list then. A
// period that finds a save still running is not lost: the next save starts as soon as that one's
// outcome is taken, so every change is on disk within one period and the time of one save.
//
// The session's list may gain marks and entries while a save runs, but must not be replaced
// (Finish first).
class BackgroundSave {
  public:
    // done runs on the worker thread once a save's outcome can be collected.
    explicit BackgroundSave(std::function<void()> done = {}) : done_(std::move(done)) {}
    ~BackgroundSave() { Wait(); }
    BackgroundSave(const BackgroundSave&) = delete;
    BackgroundSave& operator=(const BackgroundSave&) = delete;

    // Starts a save when the list changed since the last one started and none is running (one
    // running is remembered: Collect starts the next). take says what is taken of another
    // instance's save. False when nothing was started.
    bool Start(Session& session, TakeFromOther take = TakeFromOther::Everything);

    // The outcome of a save that has ended since the last call: why it failed, or nothing when the
    // file was written (the session then knows the file as its own). Nothing at all while a save
    // runs or when none ended. What the save merged from another instance's is brought into the
    // session's list, but Shown marks when a lap was begun here since the save started. A period
    // missed while it ran starts the next save here.
    std::optional<ListSave> Collect(Session& session);

    // Waits for a running save to end; its outcome stays to be collected.
    void Wait();

    // Waits for a running save to end and takes its outcome in as Collect does: before the list
    // is saved or replaced on the caller's thread. Starts nothing.
    void Finish(Session& session);

    // The list is saved as it is now by somebody else: nothing to do until it changes again.
    void MarkSaved(const Session& session) { savedRevision_ = session.List.Revision(); }

    bool Running() const { return worker_.joinable(); }

    // Whether the last save collected found another's save under way and wrote nothing (its
    // failure says so): a turn missed, not a failure of the disk.
    bool LastWaited() const { return lastWaited_; }

    // How long the last save took on the worker (the lock, the merge and the write).
    std::chrono::steady_clock::duration LastDuration() const { return lastDuration_; }

  private:
    struct Outcome {
        ListSave save;
        ListChanges merged;        // what another instance's save brought
        platform::FileStamp seen;  // the list file as the worker last saw it
        std::chrono::steady_clock::duration took{};
        bool waited = false;  // for another's lock
    };
    std::optional<ListSave> Take(Session& session);

    std::function<void()> done_;
    std::thread worker_;
    std::mutex mutex_;
    std::optional<Outcome> outcome_;  // set by the worker, before done_ runs
    // The running save: its file, and the list as it was when it started.
    std::string path_;
    std::uint64_t startRevision_ = 0;
    std::uint64_t startLap_ = 0;
    std::int32_t startEntries_ = 0;
    TakeFromOther take_ = TakeFromOther::Everything;
    std::uint64_t savedRevision_ = 0;
    std::chrono::steady_clock::duration lastDuration_{};
    bool missed_ = false;  // a period came while a save ran
    bool lastWaited_ = false;
};

}  // namespace korvane
