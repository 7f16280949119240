#include "storage/background_update.h"

#include <mutex>
#include <thread>

#include "core/paths.h"
#include "platform/threads.h"
#include "storage/list_update.h"

namespace korvane {

// What the walk's thread and the window's share; the thread holds it until it ends, so the window
// can let go of it at any time.
struct BackgroundUpdate::Job {
    Session paths;         // the root's paths (its list left empty)
    PictureList compared;  // the list as it was when the walk started
    std::int32_t firstNew = 0;
    QuietProgress progress;
    std::mutex mutex;
    bool dropped = false;  // guarded by mutex
    std::function<void()> done;
    std::optional<NewPictures> found;  // guarded by mutex
};

void BackgroundUpdate::Start(const Session& session, std::function<void()> done) {
    Stop();
    auto job = std::make_shared<Job>();
    SetRootFolder(job->paths, session.RootFolder);
    job->paths.MoreFormats = session.MoreFormats;
    // The flags are copied, the paths shared: a million entries cost two megabytes here.
    job->compared = session.List.Snapshot();
    job->firstNew = session.List.EntryCount() + 1;
    job->done = std::move(done);
    job_ = job;
    std::thread([job] {
        platform::NameThisThread("korvane-update");
        platform::LowerThisThreadPriority();
        NewPictures found = FindNewPictures(
            job->paths, [&job]() -> const PictureList* { return &job->compared; }, job->progress,
            true);
        // The snapshot's paths go before the window appends, which would otherwise copy them.
        job->compared = PictureList();
        const std::lock_guard lock(job->mutex);
        if (job->dropped || !found.complete)
            return;
        job->found = std::move(found);
        if (job->done)
            job->done();
    }).detach();
}

void BackgroundUpdate::Stop() {
    if (!job_)
        return;
    job_->progress.Stop();
    {
        const std::lock_guard lock(job_->mutex);
        job_->dropped = true;  // done has run or never will
    }
    job_.reset();
}

std::optional<UpdateOutcome> BackgroundUpdate::Collect(Session& session) {
    if (!job_)
        return std::nullopt;
    std::optional<NewPictures> found;
    {
        const std::lock_guard lock(job_->mutex);
        found = std::move(job_->found);
    }
    if (!found)
        return std::nullopt;
    const std::int32_t firstNew = job_->firstNew;
    job_.reset();
    session.OtherFormatsLeftOut = found->otherFormats;
    UpdateOutcome outcome;
    RespellPictures(session.List, *found);
    outcome.added = AppendNewPictures(session.List, *found, firstNew) +
                    BringBackPictures(session.List, *found, session);
    outcome.gone = RemoveGonePictures(session.List, *found);
    return outcome;
}

}  // namespace korvane
