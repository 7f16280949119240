#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "core/session.h"

namespace korvane {

// Looks for pictures added below the root while the viewer runs: the walk and its look-ups run on
// threads of their own at the lowest CPU and I/O priority, against a snapshot of the list taken
// when it starts; the window's thread only appends what they found (Collect).
//
// Stop never waits for the walk (a disk that the idle I/O class leaves waiting must not hold up a
// close): the walk is told to end and left to end on its own, and its outcome is dropped.
// What an update brought to the list.
struct UpdateOutcome {
    std::int32_t added = 0;  // new pictures appended
    std::int32_t gone = 0;   // entries marked removed: their files are not there any more
};

class BackgroundUpdate {
  public:
    BackgroundUpdate() = default;
    ~BackgroundUpdate() { Stop(); }
    BackgroundUpdate(const BackgroundUpdate&) = delete;
    BackgroundUpdate& operator=(const BackgroundUpdate&) = delete;

    // Starts a walk of session's root (one under way is stopped first). done runs on the walk's
    // thread once the outcome can be collected; never after Stop.
    void Start(const Session& session, std::function<void()> done);

    // Ends the walk under way, if any; what it found is dropped.
    void Stop();

    // On the window's thread, once done ran: appends to session's list what the walk found and
    // the list still lacks, marks removed the entries whose files it found gone (nothing else
    // changes) and answers how many of each; the walk's count of files of the further formats it
    // left out goes to session.OtherFormatsLeftOut. Nothing when no walk has ended.
    std::optional<UpdateOutcome> Collect(Session& session);

  private:
    struct Job;
    std::shared_ptr<Job> job_;
};

}  // namespace korvane
