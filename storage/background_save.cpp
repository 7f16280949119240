#include "storage/background_save.h"

namespace korvane {

bool BackgroundSave::Start(Session& session) {
    if (Running()) {
        missed_ = true;
        return false;
    }
    missed_ = false;
    if (session.List.Revision() == savedRevision_ || session.List.EntryCount() == 0)
        return false;  // an empty list is left to the close, which removes the file
    // Held from the read of another instance's save to the replacement, on the worker.
    std::shared_ptr<platform::FileLock> lock = LockListFile(session);
    TakeChangesOnDisk(session);
    savedRevision_ = session.List.Revision();
    path_ = session.ListFilePath;
    worker_ = std::thread(
        [this, lock = std::move(lock), path = path_, snapshot = session.List.Snapshot()]() mutable {
            ListSave save = WriteListFile(path, snapshot);
            lock.reset();
            {
                const std::lock_guard guard(mutex_);
                outcome_ = std::move(save);
            }
            // Only now: whoever this wakes finds the outcome there.
            if (done_)
                done_();
        });
    return true;
}

std::optional<ListSave> BackgroundSave::Take(Session& session) {
    std::optional<ListSave> save;
    {
        const std::lock_guard guard(mutex_);
        save.swap(outcome_);
    }
    if (!save)
        return std::nullopt;
    if (worker_.joinable())
        worker_.join();  // it has nothing left to do but return
    if (save->ok() && path_ == session.ListFilePath)
        session.ListFileStamp = save->written;
    if (!save->ok())
        savedRevision_ = 0;  // try again at the next turn
    return save;
}

std::optional<ListSave> BackgroundSave::Collect(Session& session) {
    std::optional<ListSave> save = Take(session);
    if (save && missed_)
        Start(session);
    return save;
}

void BackgroundSave::Wait() {
    if (worker_.joinable())
        worker_.join();
}

void BackgroundSave::Finish(Session& session) {
    if (worker_.joinable())
        worker_.join();
    Take(session);
    missed_ = false;
}

}  // namespace korvane
