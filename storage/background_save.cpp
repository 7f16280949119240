#include "storage/background_save.h"

namespace korvane {

namespace {

// Adds what a save made again merged to what the first merged. Its marks of entries beyond the
// first entries (those the first merge added to the copy) are left to the next save's merge: the
// file holds them.
void AppendChanges(ListChanges& into, ListChanges&& more, std::int32_t entries) {
    for (auto* marks : {&more.shown, &more.removed}) {
        std::erase_if(*marks, [entries](std::int32_t index) { return index > entries; });
    }
    into.shown.insert(into.shown.end(), more.shown.begin(), more.shown.end());
    into.removed.insert(into.removed.end(), more.removed.begin(), more.removed.end());
    for (ListChanges::Entry& entry : more.added)
        into.added.push_back(std::move(entry));
}

}  // namespace

bool BackgroundSave::Start(Session& session, TakeFromOther take) {
    take_ = take;
    if (Running()) {
        missed_ = true;
        return false;
    }
    missed_ = false;
    if (session.List.Revision() == savedRevision_ || session.List.EntryCount() == 0)
        return false;  // an empty list is left to the close, which removes the file
    savedRevision_ = startRevision_ = session.List.Revision();
    startLap_ = session.List.Lap();
    startEntries_ = session.List.EntryCount();
    path_ = session.ListFilePath;
    worker_ = std::thread([this, take, path = path_, known = session.ListFileStamp,
                           entries = startEntries_, snapshot = session.List.Snapshot()]() mutable {
        // The save's own time spaces the next one out; a wait for another's lock is not its own.
        auto began = std::chrono::steady_clock::now();
        Outcome outcome;
        // Another computer saving meanwhile keeps the lock: this save waits for the next turn
        // (the marks stay here) rather than write over its save.
        std::string holder;
        const std::optional<ListSave> saved = SaveUnderLock(
            path, snapshot, kBackgroundSavePatienceMs,
            [&] {
                began = std::chrono::steady_clock::now();
                ListChanges merged = ChangesOnDisk(path, known, snapshot, take);
                ApplyChanges(merged, snapshot);
                AppendChanges(outcome.merged, std::move(merged), entries);
            },
            &holder);
        if (saved) {
            outcome.save = *saved;
        } else {
            began = std::chrono::steady_clock::now();  // (the wait was another's)
            outcome.save = {
                "another computer is saving it (" + holder + "); it is saved again shortly", {}};
            outcome.waited = true;
        }
        outcome.seen = known;
        outcome.took = std::chrono::steady_clock::now() - began;
        {
            const std::lock_guard guard(mutex_);
            outcome_ = std::move(outcome);
        }
        // Only now: whoever this wakes finds the outcome there.
        if (done_)
            done_();
    });
    return true;
}

std::optional<ListSave> BackgroundSave::Take(Session& session) {
    std::optional<Outcome> outcome;
    {
        const std::lock_guard guard(mutex_);
        outcome.swap(outcome_);
    }
    if (!outcome)
        return std::nullopt;
    if (worker_.joinable())
        worker_.join();  // it has nothing left to do but return
    lastDuration_ = outcome->took;
    lastWaited_ = outcome->waited;
    if (path_ == session.ListFilePath) {
        PictureList& list = session.List;
        ListChanges& merged = outcome->merged;
        if (list.Lap() != startLap_)
            merged.DropShown();  // a lap begun here while the save ran: they are of the lap before
        const bool unchangedSince = list.Revision() == startRevision_;
        ApplyChanges(merged, list, list.EntryCount() > startEntries_ ? startEntries_ + 1 : 0);
        // The file holds exactly this list when nothing but the merge changed it meanwhile.
        if (unchangedSince && outcome->save.ok())
            savedRevision_ = list.Revision();
        session.ListFileStamp = outcome->save.ok() ? outcome->save.written : outcome->seen;
    }
    if (!outcome->save.ok())
        savedRevision_ = 0;  // try again at the next turn
    return std::move(outcome->save);
}

std::optional<ListSave> BackgroundSave::Collect(Session& session) {
    std::optional<ListSave> save = Take(session);
    if (save && missed_)
        Start(session, take_);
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
