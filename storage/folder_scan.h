#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/session.h"
#include "platform/directory.h"

namespace korvane {

// The thirteen picture extensions, one after the other. An extension is a picture's when it
// occurs anywhere in this text (letter case aside), so beginnings of these count too (".jp").
inline constexpr std::string_view PictureExtensions =
    ".bmp.jpg.jpeg.jpe.jif.jfif.gif.giff.png.tga.bpx.vda.icb";

// The further formats a walk lists when asked to (Session::MoreFormats). Unlike the thirteen, an
// extension must be one of these whole: a beginning such as ".h" is not a picture's.
inline constexpr std::string_view MoreFormatsExtensions[] = {".webp", ".avif", ".heic", ".heif",
                                                             ".jxl",  ".tif",  ".tiff"};

// What the walk reports while it runs: the progress window, or nothing. Stop ends the walk early
// (the program is asked to end while it runs).
class ScanProgress {
  public:
    virtual ~ScanProgress() = default;
    // Refreshes the figures (listed: EntryCount, seen: FilesSeen); may let the event loop run.
    virtual void Progress(std::int32_t listed, std::int32_t seen) = 0;

    // Safe from any thread, and from inside Progress.
    void Stop() { stop_.store(true, std::memory_order_relaxed); }
    bool Stopped() const { return stop_.load(std::memory_order_relaxed); }

  private:
    std::atomic<bool> stop_{false};
};

// A walk that reports to nobody (the background update, korvane-list, the tests).
class QuietProgress final : public ScanProgress {
  public:
    void Progress(std::int32_t, std::int32_t) override {}
};

// One walk of a tree below the session's root, appending its pictures to a list (the session's own
// list is not touched) or handing them to whoever asked.
class FolderScan {
  public:
    // Takes the path below the root of each picture the walk lists, in walk order.
    using Found = std::function<void(std::string_view relativePath)>;

    // Appends the pictures to list and counts every file met in its FilesSeen.
    FolderScan(const Session& session, PictureList& list, ScanProgress& progress);
    // Hands the pictures to found.
    FolderScan(const Session& session, Found found, ScanProgress& progress)
        : session_(session), found_(std::move(found)), progress_(progress) {}

    // Lists the picture files of folder (a trailing separator is optional), and with recurse
    // those of every folder below it, depth first: a folder's own files in the order the file
    // system gives them, then each subfolder's tree in turn. Folders that cannot be read add
    // nothing; a folder reached a second time (through a link or a bind mount) is not walked again,
    // nor is a folder above the first (a link to the root or above it: the walk stays in the tree),
    // nor is a trash folder (IsTrashFolder) or another system's (IsForeignFolder); another
    // system's files are never listed (IsForeignFile).
    // A stopped walk ends at the next file or folder.
    void ScanFolder(std::string_view folder, bool recurse);

    // Pictures counted but not listed because their path below the root is longer than a list
    // entry holds (256 bytes).
    std::int32_t LeftOut() const { return leftOut_; }
    // Files of the further formats met and not listed because the session does not take them.
    std::int32_t OtherFormats() const { return otherFormats_; }
    // From now on those files go to other (instead of being counted), to be compared with a list
    // that may hold them already.
    void HandOtherFormats(Found other) { other_ = std::move(other); }
    // Pictures listed, and files met, so far.
    std::int32_t Listed() const { return listed_; }
    std::int32_t Seen() const { return seen_; }

  private:
    bool InStasis(std::string_view folder) const;
    // Counts one file of folder (which ends with a separator) and lists it when it is a picture
    // outside the two stasis folders of the root (inStasis: the folder is inside one).
    void AddFile(std::string_view folder, std::string_view name, bool inStasis);

    const Session& session_;
    Found found_;
    Found other_;
    PictureList* counted_ = nullptr;  // the list whose FilesSeen counts the files met
    ScanProgress& progress_;
    std::set<platform::FolderId> walked_;
    std::int32_t leftOut_ = 0;
    std::int32_t otherFormats_ = 0;
    std::int32_t listed_ = 0;
    std::int32_t seen_ = 0;
    std::string relative_;  // the path handed over, its room reused from file to file
};

// Whether a folder named name inside parent (which ends with a separator) is a trash: what lies
// there was sent away by the user and is never part of a lap.
bool IsTrashFolder(std::string_view parent, std::string_view name);

// Whether a folder or a file is another system's own, never a picture of the user's: a NAS's
// thumbnails and recycle bin, macOS's AppleDouble files, a sync tool's conflict copies.
bool IsForeignFolder(std::string_view name);
bool IsForeignFile(std::string_view name);

// Whether an extension (from the last dot of a name, the dot included) occurs anywhere in
// PictureExtensions, letter case aside.
bool IsPictureExtension(std::string_view extension);
// Whether an extension is one of MoreFormatsExtensions, letter case aside.
bool IsMoreFormatsExtension(std::string_view extension);

}  // namespace korvane
