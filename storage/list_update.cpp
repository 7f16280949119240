#include "storage/list_update.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>

#include "core/path_helpers.h"
#include "platform/filesystem.h"
#include "platform/native.h"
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

// What the look-up learnt of the list: the list itself, and which of its entries the walk met.
struct Compared {
    const PictureList* list = nullptr;
    std::vector<bool> met;  // by entry, from 1
    // Paths the walk met that the list holds only as an older Windows build spelt them.
    std::vector<std::pair<std::int32_t, std::string>> windowsSpelt;
};

// path as an older Windows build wrote it in a list ('\' between folders); empty where that is
// the native spelling already (Windows reads such entries as its own).
std::string WindowsSpelling(std::string_view path) {
    if (platform::kPathSeparator == '\\' || path.find('/') == std::string_view::npos)
        return {};
    std::string spelt(path);
    std::replace(spelt.begin(), spelt.end(), '/', '\\');
    return spelt;
}

// Looks each path of the walk up in the list, keeping those it lacks. Stops the walk when there
// is no list to compare with, or no memory for what it keeps.
void LookUp(const ListToCompare& list, BatchQueue& queue, ScanProgress& progress,
            NewPictures& found, Compared& compared) {
    try {
        if ((compared.list = list()) != nullptr) {
            const PathIndex index(*compared.list);
            compared.met.assign(static_cast<std::size_t>(compared.list->EntryCount()) + 1, false);
            Batch batch;
            while (queue.Pop(batch)) {
                std::uint32_t begin = 0;
                for (std::size_t i = 0; i < batch.ends.size(); ++i) {
                    const std::uint32_t end = batch.ends[i];
                    const std::string_view path(batch.bytes.data() + begin, end - begin);
                    if (const std::int32_t entry = index.Find(path); entry != 0) {
                        compared.met[static_cast<std::size_t>(entry)] = true;
                    } else if (const std::int32_t spelt = index.Find(WindowsSpelling(path));
                               spelt != 0) {
                        compared.windowsSpelt.emplace_back(spelt, std::string(path));
                    } else if (batch.other[i]) {
                        ++found.otherFormats;  // told, not taken
                    } else {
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
    Compared compared;
    std::thread lookUp([&] {
        platform::NameThisThread("korvane-lookup");
        if (lowestPriority)
            platform::LowerThisThreadPriority();
        LookUp(list, queue, progress, found, compared);
    });
    Batch batch;
    std::int64_t pictures = 0;  // met by the walk, of any format
    const auto add = [&](std::string_view path, bool other) {
        ++pictures;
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
    if (!found.complete) {
        found.entries.clear();
        return found;
    }
    // An entry spelt with '\' stands for the walk's file unless the walk met a file of that very
    // name too (on Linux a backslash is a character of a name): then the file is a new picture.
    for (auto& [entry, path] : compared.windowsSpelt) {
        if (compared.met[static_cast<std::size_t>(entry)]) {
            found.entries.push_back({std::move(path), 0, 0});
        } else {
            compared.met[static_cast<std::size_t>(entry)] = true;
            found.respelt.emplace_back(entry, std::move(path));
        }
    }
    // The removed entries the walk met: their files are back, unless set aside in the meantime.
    if (compared.list != nullptr) {
        const PictureList& entries = *compared.list;
        for (std::int32_t entry = 1; entry <= entries.EntryCount(); ++entry) {
            if (!compared.met[static_cast<std::size_t>(entry)] || entries.Removed(entry) == 0)
                continue;
            const std::string name = FileNameOfPath(CutAtNull(entries.RelativePath(entry)));
            if (!platform::PathExists(paths.StasisFolder + name))
                found.back.push_back(entry);
        }
    }
    // The live entries the walk did not meet, whose files the file system says are not there. A
    // walk that met no picture at all (an empty mount point, a share not mounted) says nothing.
    if (compared.list != nullptr && pictures > 0) {
        const PictureList& entries = *compared.list;
        for (std::int32_t entry = 1; entry <= entries.EntryCount(); ++entry) {
            if (progress.Stopped())
                break;
            if (compared.met[static_cast<std::size_t>(entry)] || entries.Removed(entry) != 0)
                continue;
            const std::string path =
                FullPath(paths.RootFolder, CutAtNull(entries.RelativePath(entry)));
            if (platform::SurelyAbsent(path))
                found.gone.push_back(entry);
        }
    }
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

std::int32_t BringBackPictures(PictureList& list, const NewPictures& found, const Session& paths) {
    std::int32_t back = 0;
    for (const std::int32_t entry : found.back) {
        if (entry > list.EntryCount() || list.Removed(entry) == 0)
            continue;
        const std::string file = EntryFile(paths.RootFolder, list.RelativePath(entry));
        if (file.empty() || !platform::OpensAsFile(file))
            continue;
        // A count at or below 0 stays, as for a new picture: the lap it stands for begins anew.
        const std::int32_t unshown = list.UnshownCount();
        list.RestoreMarks(entry, 0, 0);
        if (unshown <= 0)
            list.SetUnshownCount(unshown);
        ++back;
    }
    return back;
}

std::int32_t RespellPictures(PictureList& list, const NewPictures& found) {
    std::int32_t respelt = 0;
    for (const auto& [entry, path] : found.respelt)
        respelt += list.RespellPath(entry, path) ? 1 : 0;
    return respelt;
}

std::int32_t RemoveGonePictures(PictureList& list, const NewPictures& found) {
    std::int32_t removed = 0;
    for (const std::int32_t entry : found.gone) {
        if (entry > list.EntryCount() || list.Removed(entry) != 0)
            continue;
        if (list.Shown(entry) == 0 && list.UnshownCount() > 0)
            list.SetUnshownCount(list.UnshownCount() - 1);
        list.MarkRemoved(entry);
        ++removed;
    }
    if (removed > 0)
        list.CountLive();
    return removed;
}

ListFileUpdate UpdateListFile(Session& session, ScanProgress& progress) {
    ListFileUpdate update;
    // The list file is read and indexed on the look-up's thread while this one walks.
    const platform::FileStamp stamp = platform::StampOf(session.ListFilePath);
    ListRead read{"the list was not read", {}};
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
    const std::int32_t respelt = RespellPictures(list, found);
    update.added = AppendNewPictures(list, found, 0) + BringBackPictures(list, found, session);
    update.gone = RemoveGonePictures(list, found);
    if (update.added == 0 && update.gone == 0 && respelt == 0)
        return update;  // the file holds the list as it is
    // The save merges whatever another instance wrote since the file was read.
    session.ListFileStamp = stamp;
    update.failure = SaveListFile(session, TakeFromOther::Everything);
    return update;
}

}  // namespace korvane
