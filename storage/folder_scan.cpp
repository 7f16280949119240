#include "storage/folder_scan.h"

#include <algorithm>
#include <atomic>
#include <ctime>

#include "core/ascii.h"
#include "core/path_helpers.h"
#include "platform/native.h"

namespace korvane {

namespace {

// The longest relative path a list entry holds (without a terminating NUL).
constexpr std::size_t kEntryPathBytes = 256;

// The second of the minute at the last progress report; kept for the life of the process, from
// walk to walk. A walk in the background may run beside one on the window's thread: the value is
// only ever compared and replaced whole.
std::atomic<std::uint8_t> LastProgressSecond{0};

// The folders that hold the one at path: its parents as the file system has them (through "..",
// which a link to "../.." follows too) and as the path names them. A link inside a tree that
// leads to one of them would take the walk out of the tree, over the tree again and everything
// beside it.
std::vector<platform::FolderId> FoldersAbove(std::string path) {
    std::vector<platform::FolderId> above;
    AddBackslash(path);
    std::string up = path;
    for (int depth = 0; depth < 256; ++depth) {
        up += "..";
        const auto id = platform::FolderIdOf(up);
        if (!id || std::find(above.begin(), above.end(), *id) != above.end())
            break;  // at the top, a folder is its own parent
        above.push_back(*id);
        AddBackslash(up);
    }
    for (path.pop_back(); !path.empty();) {
        const auto separator = path.rfind(platform::kPathSeparator);
        if (separator == std::string::npos)
            break;
        path.resize(separator + 1);
        if (const auto id = platform::FolderIdOf(path))
            above.push_back(*id);
        path.pop_back();
    }
    return above;
}

}  // namespace

bool IsTrashFolder(std::string_view parent, std::string_view name) {
    // The freedesktop trash: a top directory's ".Trash" (shared, one folder a user inside) and
    // ".Trash-UID", and the home trash (".local/share/Trash", for a root at or above a home).
    if (name == ".Trash" || name.starts_with(".Trash-"))
        return true;
    constexpr char kSep = platform::kPathSeparator;
    if (name == "Trash") {
        constexpr char kHomeTrashParent[] = {kSep, '.', 'l', 'o', 'c', 'a', 'l',
                                             kSep, 's', 'h', 'a', 'r', 'e', kSep};
        const std::string_view above(kHomeTrashParent, sizeof kHomeTrashParent);
        return parent.ends_with(above);
    }
    // The Recycle Bin of a Windows drive (and of a disk that was used on Windows), where recycled
    // pictures lie under names of the bin's own.
    return EqualNoCase(name, "$RECYCLE.BIN") || EqualNoCase(name, "RECYCLER");
}

bool IsForeignFolder(std::string_view name) {
    // Synology's thumbnails of every picture (@eaDir) and its recycle bin (#recycle), QNAP's
    // thumbnails (.@__thumb).
    return name == "@eaDir" || name == ".@__thumb" || EqualNoCase(name, "#recycle");
}

bool IsForeignFile(std::string_view name) {
    // macOS's AppleDouble files beside each picture ("._name.jpg": a resource fork, no picture),
    // and the copies Syncthing leaves when two computers changed a file at once
    // ("name.sync-conflict-DATE-TIME-DEVICE.jpg").
    return name.starts_with("._") || name.find(".sync-conflict-") != std::string_view::npos;
}

bool IsPictureExtension(std::string_view extension) {
    // PictureExtensions is lower case: fold the extension once and search for it.
    char folded[PictureExtensions.size()] = {};
    if (extension.size() > sizeof folded)
        return false;
    std::transform(extension.begin(), extension.end(), folded, FoldCase);
    return PictureExtensions.find(std::string_view(folded, extension.size())) !=
           std::string_view::npos;
}

bool IsMoreFormatsExtension(std::string_view extension) {
    return std::any_of(
        std::begin(MoreFormatsExtensions), std::end(MoreFormatsExtensions),
        [extension](std::string_view known) { return EqualNoCase(known, extension); });
}

FolderScan::FolderScan(const Session& session, PictureList& list, ScanProgress& progress)
    : FolderScan(
          session, [&list](std::string_view relativePath) { list.Append(relativePath); },
          progress) {
    counted_ = &list;
}

void FolderScan::ScanFolder(std::string_view folder, bool recurse) {
    if (progress_.Stopped())
        return;
    std::string path(folder);
    AddBackslash(path);
    platform::FolderReader reader;
    if (!reader.Open(path))
        return;
    if (walked_.empty()) {
        // The walk's top: the folders above it are never entered, as if walked already.
        for (const platform::FolderId& id : FoldersAbove(path)) {
            if (id != reader.Id())
                walked_.insert(id);
        }
    }
    if (!walked_.insert(reader.Id()).second)
        return;

    // One enumeration serves both passes: files as they come, subfolders kept for afterwards.
    std::vector<std::string> subfolders;
    const char* name = nullptr;
    platform::EntryKind kind{};
    const bool inStasis = InStasis(path);
    while (!progress_.Stopped() && reader.Next(name, kind)) {
        if (kind == platform::EntryKind::File) {
            AddFile(path, name, inStasis);
        } else if (kind == platform::EntryKind::Folder && recurse && !IsTrashFolder(path, name) &&
                   !IsForeignFolder(name)) {
            subfolders.emplace_back(name);
        }
    }
    for (const std::string& sub : subfolders) {
        ScanFolder(path + sub, true);
    }
}

bool FolderScan::InStasis(std::string_view folder) const {
    return StartsWithNoCase(folder, session_.StasisFolder) ||
           StartsWithNoCase(folder, session_.StasisBackFolder);
}

void FolderScan::AddFile(std::string_view folder, std::string_view name, bool inStasis) {
    const auto dot = name.rfind('.');
    ++seen_;
    if (counted_ != nullptr)
        counted_->CountFileSeen();

    const auto second = static_cast<std::uint8_t>(std::time(nullptr) % 60);
    if (second != LastProgressSecond.load(std::memory_order_relaxed)) {
        LastProgressSecond.store(second, std::memory_order_relaxed);
        progress_.Progress(listed_, seen_);
    }

    if (dot == std::string_view::npos || inStasis || IsForeignFile(name))
        return;
    bool other = false;  // of the further formats, which the session does not take
    if (!IsPictureExtension(name.substr(dot))) {
        if (!IsMoreFormatsExtension(name.substr(dot)))
            return;
        other = !session_.MoreFormats;
        if (other && !other_) {
            ++otherFormats_;
            return;
        }
    }
    const std::string_view relativeFolder =
        folder.substr(std::min(folder.size(), session_.RootFolder.size()));
    if (relativeFolder.size() + name.size() > kEntryPathBytes) {
        if (!other)
            ++leftOut_;
        return;
    }
    relative_.assign(relativeFolder).append(name);
    if (other) {
        other_(relative_);
        return;
    }
    ++listed_;
    found_(relative_);
}

}  // namespace korvane
