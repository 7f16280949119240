#include "storage/list_file.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "core/path_helpers.h"
#include "platform/files.h"
#include "platform/filesystem.h"
#include "platform/list_names.h"
#include "platform/temp_names.h"
#include "storage/huffman.h"
#include "storage/little_endian.h"
#include "storage/path_index.h"

namespace korvane {

namespace {

constexpr std::size_t kPathField = 256;
constexpr std::size_t kRecord = kPathField + 2;
constexpr std::size_t kBlockHead = 8;

// A refusal of the file, thrown from inside the decoder's output to stop it early.
struct Refused {
    std::string reason;
};

// Takes the block apart as the decoder hands it over, in pieces of any size.
class BlockReader {
  public:
    BlockReader(PictureList& list, std::int64_t statedLength, std::vector<std::int32_t>& outside)
        : list_(list), statedLength_(statedLength), outside_(outside) {}

    void Take(const std::uint8_t* p, std::size_t n) {
        received_ += n;
        while (n > 0) {
            if (head_.size() < kBlockHead) {
                const std::size_t take = std::min(n, kBlockHead - head_.size());
                head_.insert(head_.end(), p, p + take);
                p += take;
                n -= take;
                if (head_.size() == kBlockHead)
                    StartEntries();
                continue;
            }
            if (done_ >= count_)
                return;  // a longer block than needed: the rest is not read
            if (partialSize_ == 0 && n >= kRecord) {
                // Whole records straight from the decoder's buffer.
                const std::size_t whole =
                    std::min<std::size_t>(n / kRecord, static_cast<std::size_t>(count_ - done_));
                for (std::size_t i = 0; i < whole; ++i)
                    AddRecord(p + i * kRecord);
                p += whole * kRecord;
                n -= whole * kRecord;
                continue;
            }
            const std::size_t take = std::min(n, kRecord - partialSize_);
            std::memcpy(partial_ + partialSize_, p, take);
            partialSize_ += take;
            p += take;
            n -= take;
            if (partialSize_ == kRecord) {
                AddRecord(partial_);
                partialSize_ = 0;
            }
        }
    }

    // Checks what the block held once it has ended.
    void Finish() {
        if (received_ <= 1)
            throw Refused{"the list block is empty"};
        if (head_.size() < kBlockHead || done_ < count_) {
            throw Refused{"the list block is shorter than its entry count needs"};
        }
    }

  private:
    void StartEntries() {
        count_ = ReadInt32(head_.data());
        if (count_ < 1)
            throw Refused{"the entry count is below 1"};
        // Never more room than the block can fill, whatever the count says.
        const std::int64_t fits =
            std::max<std::int64_t>(0, (statedLength_ - static_cast<std::int64_t>(kBlockHead)) /
                                          static_cast<std::int64_t>(kRecord));
        if (fits < count_)
            throw Refused{"the list block is shorter than its entry count needs"};
        list_.Reserve(count_, static_cast<std::size_t>(count_) * kPathField);
        list_.SetUnshownCount(ReadInt32(head_.data() + 4));
    }

    void AddRecord(const std::uint8_t* record) {
        const void* nul = std::memchr(record, 0, kPathField);
        const std::size_t length =
            nul == nullptr
                ? kPathField
                : static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - record);
        std::string_view path(reinterpret_cast<const char*>(record), length);
        if (platform::NativeListName(path, native_))
            path = native_;
        ++done_;
        // Another computer's list may hold an entry no walk makes: that entry is refused (taken
        // as removed, so that nothing ever opens it), not the list with every mark in it.
        std::uint8_t removed = record[kPathField + 1];
        if (EscapesRoot(path)) {
            outside_.push_back(done_);
            removed = 1;
        }
        list_.Append(path, record[kPathField], removed);
    }

    PictureList& list_;
    std::int64_t statedLength_;
    std::vector<std::int32_t>& outside_;
    std::vector<std::uint8_t> head_;
    std::string native_;  // an entry respelt for this system
    std::int32_t count_ = 0;
    std::int32_t done_ = 0;
    std::uint64_t received_ = 0;
    std::uint8_t partial_[kRecord] = {};
    std::size_t partialSize_ = 0;
};

// The file's first four bytes give its length less five; head holds what there is of them.
std::optional<std::string> CheckLengthField(std::span<const std::uint8_t> head,
                                            std::uint64_t size) {
    if (head.size() < 4 ||
        size != static_cast<std::uint64_t>(std::int64_t{ReadInt32(head.data())} + 5)) {
        return "the length field does not match the file length";
    }
    return std::nullopt;
}

// The file's beginning, before the rest is read: the length field, the container's identification
// and header, and a size no larger than they account for (a stored block: its entry count).
constexpr std::size_t kHeadBytes = std::size_t{128} << 10;  // more than the longest header

std::optional<std::string> CheckHead(std::span<const std::uint8_t> head, std::uint64_t size) {
    if (auto refusal = CheckLengthField(head, size))
        return refusal;
    const std::span<const std::uint8_t> container = head.subspan(4);
    std::uint64_t justified = 0;
    try {
        justified = clsHuffman::JustifiedSize(container);
    } catch (const HuffmanError& e) {
        return e.Description();
    }
    if (justified == std::numeric_limits<std::uint64_t>::max() && container.size() >= 4 + 4) {
        // Stored: the block itself, whose head gives the entries (a larger block is not read).
        const std::int32_t count = ReadInt32(container.data() + 4);
        justified = 4 + kBlockHead + static_cast<std::uint64_t>(std::max(count, 0)) * kRecord;
    }
    if (size - 4 > justified)
        return "the file is longer than its header accounts for";
    return std::nullopt;
}

std::optional<std::string> ReadContainer(std::span<const std::uint8_t> file, PictureList& list,
                                         std::vector<std::int32_t>& outside) {
    if (file.empty())
        return "the file is empty";
    if (auto refusal =
            CheckLengthField(file.first(std::min<std::size_t>(file.size(), 4)), file.size())) {
        return refusal;
    }
    const std::span<const std::uint8_t> container = file.subspan(4);
    BlockReader reader(list, clsHuffman::StatedLength(container), outside);
    try {
        clsHuffman::DecodeStream(
            container, [&reader](const std::uint8_t* p, std::size_t n) { reader.Take(p, n); });
        reader.Finish();
    } catch (const HuffmanError& e) {
        return e.Description();
    } catch (const Refused& r) {
        return r.reason;
    } catch (const std::bad_alloc&) {
        return "not enough memory for the list";
    }
    return std::nullopt;
}

// Hands the block to the encoder, built record by record into a small buffer.
void ProduceBlock(const PictureList& list, const ByteSink& sink) {
    constexpr std::int32_t kRecordsPerChunk = 256;
    std::vector<std::uint8_t> chunk(kRecord * kRecordsPerChunk);
    std::uint8_t head[kBlockHead];
    WriteInt32(head, list.EntryCount());
    WriteInt32(head + 4, list.UnshownCount());
    sink(head, kBlockHead);
    for (std::int32_t first = 1; first <= list.EntryCount(); first += kRecordsPerChunk) {
        const std::int32_t last = std::min(list.EntryCount(), first + kRecordsPerChunk - 1);
        std::uint8_t* record = chunk.data();
        for (std::int32_t i = first; i <= last; ++i, record += kRecord) {
            const std::string_view path = list.RelativePath(i);
            std::memcpy(record, path.data(), path.size());
            platform::ToListSpelling(reinterpret_cast<char*>(record), path.size());
            std::memset(record + path.size(), 0, kPathField - path.size());
            record[kPathField] = list.Shown(i);
            record[kPathField + 1] = list.Removed(i);
        }
        sink(chunk.data(), static_cast<std::size_t>(record - chunk.data()));
    }
}

}  // namespace

ListRead ReadListFile(const std::string& path, PictureList& list) {
    list.ClearList();
    std::string why;
    platform::ReadRules rules;
    // The root's own list, never one that a link lends it from another root or another user.
    rules.ownFileOnly = true;
    // The length field tells the file's size and the container's header what it can hold: a file
    // of another size, or larger than that, is refused before it is read (a sparse file of
    // gigabytes, say).
    std::optional<std::string> headRefusal;
    rules.headBytes = kHeadBytes;
    rules.checkHead = [&headRefusal](std::span<const std::uint8_t> head, std::uint64_t size) {
        if (size != 0)  // an empty file is told as such below
            headRefusal = CheckHead(head, size);
        return headRefusal;
    };
    const auto file = platform::ReadFileBytes(path, rules, &why);
    if (headRefusal)
        return {headRefusal, {}};
    if (!file)
        return {"the file cannot be read: " + why, {}};
    ListRead read;
    read.refusal = ReadContainer(file->Bytes(), list, read.outside);
    if (!read.ok()) {
        list.ClearList();
        read.outside.clear();
    }
    return read;
}

ListSave WriteListFile(const std::string& path, const PictureList& list) {
    if (list.EntryCount() == 0) {
        platform::RemoveFile(path);
        return {};
    }
    platform::AtomicFileWriter writer(path);
    std::uint8_t lengthField[4] = {};
    writer.Write(lengthField, 4);  // filled in once the container's length is known
    std::uint64_t containerBytes = 0;
    try {
        clsHuffman::EncodeStream([&list](const ByteSink& sink) { ProduceBlock(list, sink); },
                                 [&](const std::uint8_t* p, std::size_t n) {
                                     containerBytes += n;
                                     writer.Write(p, n);
                                 });
    } catch (const std::bad_alloc&) {
        return {"not enough memory to write the list", {}};  // the old file stays
    } catch (const std::exception&) {
        return {"the list is too large for the file format", {}};
    }
    if (containerBytes - 1 > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        return {"the list is too large for the file format", {}};
    WriteInt32(lengthField, static_cast<std::int32_t>(containerBytes - 1));
    writer.WriteAt(0, lengthField, 4);
    const std::string pending = PendingListPath(path);
    if (!writer.Commit()) {
        // Kept beside the list: the list on disk is the one it was.
        if (writer.refused() && writer.KeepAs(pending))
            return {std::nullopt, platform::StampOf(path)};
        return {writer.error(), {}};
    }
    // The pending list was read before this one was written, its marks in it.
    platform::RemoveFile(pending);
    return {std::nullopt, writer.stamp()};
}

std::string PendingListPath(const std::string& listPath) {
    return listPath + ".pending";
}

ListChanges ChangesFrom(const PictureList& other, const PictureList& list, TakeFromOther take) {
    ListChanges changes;
    const PathIndex byPath(list);
    for (std::int32_t j = 1; j <= other.EntryCount(); ++j) {
        const std::int32_t found = byPath.Find(other.RelativePath(j));
        if (found == 0) {
            changes.added.push_back(
                {std::string(other.RelativePath(j)), other.Shown(j), other.Removed(j)});
            continue;
        }
        if (other.Shown(j) != 0 && list.Shown(found) == 0)
            changes.shown.push_back(found);
        if (other.Removed(j) != 0 && list.Removed(found) == 0)
            changes.removed.push_back(found);
    }
    if (take == TakeFromOther::RemovalsAndNew)
        changes.DropShown();
    return changes;
}

void ListChanges::DropShown() {
    shown.clear();
    for (Entry& entry : added)
        entry.shown = 0;
}

std::int32_t AppendAbsent(PictureList& list, std::span<const ListChanges::Entry> entries,
                          std::int32_t firstNew) {
    if (entries.empty())
        return 0;
    // Entries gained since the changes were made are few: only they can hold an added path.
    const std::int32_t gained = list.EntryCount() + 1;
    const PathIndex held(list, firstNew > 0 ? firstNew : gained);
    std::int32_t appended = 0;
    for (const ListChanges::Entry& entry : entries) {
        if (held.Find(entry.path) == 0) {
            list.Append(entry.path, entry.shown, entry.removed);
            ++appended;
        }
    }
    return appended;
}

void ApplyChanges(const ListChanges& changes, PictureList& list, std::int32_t firstNew) {
    if (changes.empty())
        return;
    for (const std::int32_t i : changes.shown)
        list.MarkShown(i);
    for (const std::int32_t i : changes.removed)
        list.MarkRemoved(i);
    AppendAbsent(list, changes.added, firstNew);
    list.CountLive();
    list.SetUnshownCount(list.CountEligible());
}

void MergeListFile(const PictureList& other, PictureList& list, TakeFromOther take) {
    ApplyChanges(ChangesFrom(other, list, take), list);
}

void DeleteListFile(const Session& session) {
    platform::RemoveFile(session.ListFilePath);
}

Rebuilt RebuildList(Session& session, ScanProgress& progress) {
    PictureList built;
    FolderScan scan(session, built, progress);
    try {
        scan.ScanFolder(session.RootFolder, true);
    } catch (const std::bad_alloc&) {
        // The walk ends here; what it listed so far stays.
    }
    if (progress.Stopped())
        return {scan.LeftOut(), scan.OtherFormats(), false};
    progress.Progress(built.EntryCount(), built.FilesSeen());
    if (progress.Stopped()) {
        // Asked to end during the last report: nothing changes.
        return {scan.LeftOut(), scan.OtherFormats(), false};
    }
    if (built.EntryCount() > 0) {
        built.TrimStorage();
    } else {
        built.ClearList();
    }
    session.List.ReplaceWith(std::move(built));
    session.OtherFormatsLeftOut = scan.OtherFormats();
    return {scan.LeftOut(), scan.OtherFormats(), true};
}

namespace {

// The pending list beside the list at path merged into other; false when there is none that is
// sound (other then unchanged).
bool TakePending(const std::string& path, PictureList& other) {
    PictureList aside;
    if (!ReadListFile(PendingListPath(path), aside).ok())
        return false;
    if (other.EntryCount() == 0)
        other.ReplaceWith(std::move(aside));
    else
        MergeListFile(aside, other);
    return true;
}

// For a list that is gone or unsound: the newest sound finished temporary of its name into list.
// A share's client may remove the old list before it renames the new one into its place, so that
// a connection lost in between leaves only the new one there, under its temporary name.
bool TakeCutShort(const std::string& path, PictureList& list) {
    std::vector<platform::Temporary> left = platform::TemporariesOf(path);
    std::sort(left.begin(), left.end(),
              [](const auto& a, const auto& b) { return a.ageSeconds < b.ageSeconds; });
    for (const platform::Temporary& temporary : left) {
        if (temporary.finished && ReadListFile(temporary.path, list).ok())
            return true;
    }
    return false;
}

}  // namespace

ListSource ListFileStore::LoadList(Session& session, bool useListFile) {
    // Whatever the list comes from, the file now on disk is the one this session has seen: only
    // a later write by somebody else is merged at the next save.
    const platform::FileStamp stamp = platform::StampOf(session.ListFilePath);
    if (useListFile) {
        PictureList read;
        const bool sound = (stamp.exists && ReadListFile(session.ListFilePath, read).ok()) ||
                           TakeCutShort(session.ListFilePath, read);
        // A save that a share kept from replacing the list waits beside it.
        if (TakePending(session.ListFilePath, read) || sound) {
            session.List.ReplaceWith(std::move(read));
            session.ListFileStamp = stamp;
            return ListSource::File;
        }
    }
    if (IsProgramFolder(session.RootFolder)) {
        session.List.ReplaceWith(PictureList());
        session.ListFileStamp = stamp;
        return ListSource::Built;
    }
    const std::unique_ptr<ScanProgress> progress = makeProgress_();
    walking_ = progress.get();
    const Rebuilt rebuilt = RebuildList(session, *progress);
    walking_ = nullptr;
    if (!rebuilt.complete)
        return ListSource::Abandoned;
    session.ListFileStamp = stamp;
    return ListSource::Built;
}

void ListFileStore::StopBuilding() {
    if (walking_ != nullptr)
        walking_->Stop();
}

std::unique_ptr<platform::FileLock> LockListFile(const std::string& listPath, int patienceMs) {
    return std::make_unique<platform::FileLock>(listPath + ".lock", patienceMs);
}

ListChanges ChangesOnDisk(const std::string& path, platform::FileStamp& known,
                          const PictureList& list, TakeFromOther take) {
    const platform::FileStamp now = platform::StampOf(path);
    PictureList other;
    if (now.exists && now != known) {
        known = now;
        ReadListFile(path, other);  // a damaged save is replaced by ours (read as empty)
    }
    if (!TakePending(path, other) && other.EntryCount() == 0)
        return {};
    return ChangesFrom(other, list, take);
}

std::optional<ListSave> SaveUnderLock(const std::string& path, const PictureList& list,
                                      int patienceMs, const std::function<void()>& merge,
                                      std::string* heldBy) {
    for (int attempt = 1;; ++attempt) {
        const auto lock = LockListFile(path, patienceMs);
        if (heldBy != nullptr && lock->busy()) {
            *heldBy = lock->holder();
            return std::nullopt;
        }
        merge();
        const auto lost = [&lock] { return lock->held() && !lock->Kept(); };
        if (attempt < kSaveAttempts && lost())
            continue;
        ListSave save = WriteListFile(path, list);
        if (attempt == kSaveAttempts || !save.ok() || !lost())
            return save;
    }
}

std::optional<std::string> SaveListFile(Session& session, TakeFromOther take) {
    const ListSave save = *SaveUnderLock(
        session.ListFilePath, session.List, kEndSavePatienceMs,
        [&] {
            ApplyChanges(
                ChangesOnDisk(session.ListFilePath, session.ListFileStamp, session.List, take),
                session.List);
        },
        nullptr);
    if (!save.failure)
        session.ListFileStamp = save.written;
    return save.failure;
}

std::optional<std::string> ListFileStore::SaveList(Session& session) {
    return SaveListFile(session, TakeFromOther::Everything);
}

}  // namespace korvane
