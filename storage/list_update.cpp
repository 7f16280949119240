#include "storage/list_update.h"

#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>

#include "platform/threads.h"
#include "storage/path_index.h"

namespace korvane {

namespace {

// Paths from the walk to their look-up, a few thousand at a time: one lock and one wake-up per
// batch, not per picture.
struct Batch {
    std::string bytes;
    std::vector<std::uint32_t> ends;
    std::vector<bool> other;  // a file of the further formats the session does not take
};
constexpr std::size_t kBatchPaths = 4096;

// The batches between the two threads. Until the list to compare with is there (while it is
// read), they wait here: a fraction of a second of walking, a few megabytes.
class BatchQueue {
  public:
    void Push(Batch&& batch) {
        {
            const std::lock_guard lock(mutex_);
            batches_.push_back(std::move(batch));
        }
        ready_.notify_one();
    }
    void EndWalk() {
        {
            const std::lock_guard lock(mutex_);
            walkEnded_ = true;
        }
        ready_.notify_one();
    }
    // The next batch; false once the walk has ended and every batch is taken.
    bool Pop(Batch& batch) {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [this] { return !batches_.empty() || walkEnded_; });
        if (batches_.empty())
            return false;
        batch = std::move(batches_.front());
        batches_.pop_front();
        return true;
    }

  private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Batch> batches_;
    bool walkEnded_ = false;
};

// Looks each path of the walk up in the list, keeping those it lacks. Stops the walk when there
// is no list to compare with, or no memory for what it keeps.
void LookUp(const ListToCompare& list, BatchQueue& queue, ScanProgress& progress,
            NewPictures& found) {
    try {
        if (const PictureList* compared = list()) {
            const PathIndex index(*compared);
            Batch batch;
            while (queue.Pop(batch)) {
                std::uint32_t begin = 0;
                for (std::size_t i = 0; i < batch.ends.size(); ++i) {
                    const std::uint32_t end = batch.ends[i];
                    const std::string_view path(batch.bytes.data() + begin, end - begin);
                    if (index.Find(path) == 0) {
                        if (batch.other[i])
                            ++found.otherFormats;  // told, not taken
                        else
                            found.entries.push_back({std::string(path), 0, 0});
                    }
                    begin = end;
                }
            }
            return;
        }
    } catch (const std::bad_alloc&) {
    }
    progress.Stop();
    Batch rest;
    while (queue.Pop(rest)) {
    }
}

}  // namespace

NewPictures FindNewPictures(const Session& paths, const ListToCompare& list, ScanProgress& progress,
                            bool lowestPriority) {
    NewPictures found;
    BatchQueue queue;
    std::thread lookUp([&] {
        platform::NameThisThread("korvane-lookup");
        if (lowestPriority)
            platform::LowerThisThreadPriority();
        LookUp(list, queue, progress, found);
    });
    Batch batch;
    const auto add = [&](std::string_view path, bool other) {
        batch.bytes.append(path);
        batch.ends.push_back(static_cast<std::uint32_t>(batch.bytes.size()));
        batch.other.push_back(other);
        if (batch.ends.size() == kBatchPaths) {
            queue.Push(std::move(batch));
            batch = Batch();
        }
    };
    FolderScan scan(
        paths, [&](std::string_view path) { add(path, false); }, progress);
    // Those the list holds already (taken while the setting was on) are not told as left out.
    scan.HandOtherFormats([&](std::string_view path) { add(path, true); });
    try {
        scan.ScanFolder(paths.RootFolder, true);
        queue.Push(std::move(batch));
    } catch (const std::bad_alloc&) {
        progress.Stop();  // a walk that cannot keep what it finds has found nothing
    }
    queue.EndWalk();
    lookUp.join();
    found.leftOut = scan.LeftOut();
    found.complete = !progress.Stopped();
    if (!found.complete)
        found.entries.clear();
    return found;
}

std::int32_t AppendNewPictures(PictureList& list, const NewPictures& found, std::int32_t firstNew) {
    const std::int32_t appended = AppendAbsent(list, found.entries, firstNew);
    // A count at or below 0 stands for a lap that begins anew when the list is next opened (a list
    // just built) or that has just ended: the new lap takes the new pictures in with all others.
    // Counted up, it would continue a lap in which every other picture passes for shown.
    if (appended > 0 && list.UnshownCount() > 0) {
        const std::int64_t unshown = std::int64_t{list.UnshownCount()} + appended;
        list.SetUnshownCount(static_cast<std::int32_t>(
            std::min<std::int64_t>(unshown, std::numeric_limits<std::int32_t>::max())));
    }
    if (appended > 0)
        list.CountLive();
    return appended;
}

ListFileUpdate UpdateListFile(Session& session, ScanProgress& progress) {
    ListFileUpdate update;
    // The list file is read and indexed on the look-up's thread while this one walks.
    const platform::FileStamp stamp = platform::StampOf(session.ListFilePath);
    ListRead read{"the list was not read"};
    PictureList& list = session.List;
    const NewPictures found = FindNewPictures(
        session,
        [&]() -> const PictureList* {
            read = ReadListFile(session.ListFilePath, list);
            return read.ok() ? &list : nullptr;
        },
        progress);
    if (!read.ok()) {
        update.refusal = read.refusal;
        return update;
    }
    update.leftOut = found.leftOut;
    update.otherFormats = found.otherFormats;
    if (!found.complete) {
        update.failure = "the walk was stopped";
        return update;
    }
    update.added = AppendNewPictures(list, found, 0);
    if (update.added == 0)
        return update;  // the file holds the list as it is
    // The save merges whatever another instance wrote since the file was read.
    session.ListFileStamp = stamp;
    update.failure = SaveListFile(session, TakeFromOther::Everything);
    return update;
}

}  // namespace korvane
