/*
 * One worker thread turns wanted keys into finished pictures, and callers collect them by key.
 * Prepare replaces the wanted list and rebuilds the queue from it; Work pops a key, makes the
 * picture with the lock released and files it in done_ if it is still wanted; Take and
 * TakeWhenMade move it out from there. mutex_ guards the queue, the lists, making_ and stop_.
 * wake_ tells the worker of new work or the stop, made_ tells waiting callers that a picture was
 * finished or that the worker is stopping.
 */
#include "viewer/read_ahead.h"

#include <algorithm>

namespace korvane {

ReadAhead::ReadAhead(imaging::IGflAx& gfl) : gfl_(gfl) {
    // Registered before the thread starts, so that the first decode can already be cancelled.
    gfl_.SetCancel(&cancel_);
    worker_ = std::thread([this] { Work(); });
}

ReadAhead::~ReadAhead() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
        queue_.clear();
        cancel_ = true;
    }
    wake_.notify_all();
    made_.notify_all();
    worker_.join();
    // Unregistered only after the join: the worker may look at the flag until then, and gfl_ must
    // not keep a pointer to a member that is about to go.
    gfl_.SetCancel(nullptr);
}

void ReadAhead::CancelUnwantedLocked() {
    if (making_ && std::find(wanted_.begin(), wanted_.end(), *making_) == wanted_.end())
        cancel_ = true;
}

void ReadAhead::Prepare(std::vector<PictureKey> wanted) {
    if (wanted.size() > kKept)
        wanted.resize(kKept);
    {
        const std::lock_guard lock(mutex_);
        wanted_ = wanted;
        preparedAt_ = std::chrono::steady_clock::now();
        std::erase_if(done_, [&](const PreparedPicture& p) {
            return std::find(wanted_.begin(), wanted_.end(), p.key) == wanted_.end();
        });
        queue_.clear();
        CancelUnwantedLocked();
        for (const PictureKey& key : wanted_) {
            const bool made = std::any_of(done_.begin(), done_.end(),
                                          [&](const PreparedPicture& p) { return p.key == key; });
            if (!made)
                queue_.push_back(key);
        }
    }
    wake_.notify_all();
}

std::optional<PreparedPicture> ReadAhead::TakeLocked(std::unique_lock<std::mutex>& lock,
                                                     const PictureKey& key, bool queued) {
    // An empty making_ compares unequal to key, so an idle worker ends the wait at once. With
    // queued false, a key still in the queue ends it too.
    made_.wait(lock, [&] {
        return stop_ || (making_ != key &&
                         (!queued || std::find(queue_.begin(), queue_.end(), key) == queue_.end()));
    });
    // Not to be made here any more: the command that wanted it has it or loads it itself.
    std::erase(queue_, key);
    const auto found = std::find_if(done_.begin(), done_.end(),
                                    [&](const PreparedPicture& p) { return p.key == key; });
    if (found == done_.end())
        return std::nullopt;
    // Moved out before the erase, which invalidates found.
    PreparedPicture picture = std::move(*found);
    done_.erase(found);
    return picture;
}

std::optional<PreparedPicture> ReadAhead::Take(const PictureKey& key) {
    std::unique_lock lock(mutex_);
    return TakeLocked(lock, key, false);
}

std::optional<PreparedPicture> ReadAhead::TakeWhenMade(const PictureKey& key) {
    std::unique_lock lock(mutex_);
    return TakeLocked(lock, key, true);
}

bool ReadAhead::Idle() {
    const std::lock_guard lock(mutex_);
    return !making_ && queue_.empty();
}

void ReadAhead::Clear() {
    const std::lock_guard lock(mutex_);
    queue_.clear();
    wanted_.clear();
    done_.clear();
    // Called once wanted_ is empty, so that whatever is being made counts as unwanted.
    CancelUnwantedLocked();
}

void ReadAhead::Work() {
    for (;;) {
        PictureKey key;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
            if (stop_)
                return;
            // Anything beyond the most wanted picture waits until the commands pause: a key held
            // down never shares the processor with a picture it will not show.
            const auto start = preparedAt_ + kPauseBeforeOthers;
            // wanted_ is not empty here: queued keys come from it, and Clear empties both. After
            // Prepare({A, B}), A starts at once and B 200 ms after the call; another Prepare 150
            // ms later moves that start to 350 ms. The loop then begins again, since the queue may
            // have changed during the wait.
            if (queue_.front() != wanted_.front() && std::chrono::steady_clock::now() < start) {
                wake_.wait_until(lock, start);
                continue;
            }
            key = queue_.front();
            queue_.pop_front();
            making_ = key;
            // Reset under the same lock that sets making_: a cancel meant for the previous picture
            // cannot hit this one, and one meant for this picture cannot be overwritten.
            cancel_ = false;
        }
        std::optional<PreparedPicture> picture = Make(key);
        {
            const std::lock_guard lock(mutex_);
            making_.reset();
            // Kept only while still wanted: at most two beside the one on screen.
            if (picture && std::find(wanted_.begin(), wanted_.end(), key) != wanted_.end() &&
                done_.size() < kKept) {
                done_.push_back(std::move(*picture));
            }
        }
        // Sent after a failure too, so that a caller waiting for this key wakes and gets nothing.
        made_.notify_all();
    }
}

std::optional<PreparedPicture> ReadAhead::Make(const PictureKey& key) {
    // A picture that fails is left to the command, which reports and drops it as it always does.
    std::optional<PreparedPicture> picture;
    if (LoadForView(gfl_, key.path, key.viewMode, key.client).ok()) {
        Rendered rendered = RenderPicture(gfl_, key.viewMode, key.client);
        if (rendered.ok() && !rendered.placed.picture.isNull())
            picture = PreparedPicture{key, std::move(rendered.placed)};
    }
    // Reached whether or not the load or the rendering failed.
    gfl_.FreeBitmap();
    return picture;
}

}  // namespace korvane
