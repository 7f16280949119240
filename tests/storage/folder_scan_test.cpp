/*
 * Checks how a folder tree becomes a picture list, using small real trees built in temporary
 * folders. Each test first makes its files, then runs the walk, since the list reflects the disk
 * as it was at that moment. Most go through one helper that sets a session's root and options,
 * rebuilds its list and hands back the session with the count of paths left out. Expectations then
 * compare relative paths, the number of files seen and the number listed, which differ whenever a
 * file is passed over. A second helper runs an update's walk against an existing list without
 * changing the session.
 */
#include "storage/folder_scan.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/paths.h"
#include "platform/directory.h"
#include "storage/list_file.h"
#include "storage/list_update.h"
#include "support/native_path.h"
#include "support/temp_folder.h"

namespace korvane {
namespace {

// Keeps the number of reports and the figures of the latest one, so that after a walk the last
// figures can be compared with the tree's totals.
class CountingProgress final : public ScanProgress {
  public:
    void Progress(std::int32_t listed, std::int32_t seen) override {
        ++calls;
        lastListed = listed;
        lastSeen = seen;
    }
    int calls = 0;
    std::int32_t lastListed = 0, lastSeen = 0;
};

// Gives the paths in list order, which the depth-first test relies on. Entries are numbered from 1
// up to and including EntryCount(), so an empty list gives an empty vector.
std::vector<std::string> Paths(const PictureList& list) {
    std::vector<std::string> paths;
    for (std::int32_t i = 1; i <= list.EntryCount(); ++i)
        paths.emplace_back(list.RelativePath(i));
    return paths;
}

// The session is kept whole because the list, the files seen and the count of further formats are
// all read from it. leftOut is apart from them: it comes from RebuildList's result.
struct Scanned {
    Session session;
    std::int32_t leftOut = 0;
};

// The root and MoreFormats have to be set before RebuildList, which reads the session to know
// where to walk and what to list. Each call starts with a new session, so two scans of one tree
// share nothing.
Scanned ScanTree(const testing::TempFolder& temp, bool moreFormats = false) {
    Scanned s;
    SetRootFolder(s.session, temp.path().string());
    s.session.MoreFormats = moreFormats;
    CountingProgress progress;
    s.leftOut = RebuildList(s.session, progress).leftOut;
    return s;
}

// path written with '/'.
bool Listed(const Scanned& s, const std::string& path) {
    // The wanted path is turned to the platform's separator before the search. The match is on the
    // whole relative path and exact in case, so "b.JPG" must be listed just as it was made.
    const auto paths = Paths(s.session.List);
    return std::find(paths.begin(), paths.end(), testing::Native(path)) != paths.end();
}

TEST(FolderScan, ListsPictureExtensionsByContainment) {
    testing::TempFolder temp;
    struct Row {
        std::string name;
        bool listed;
    };
    // An extension counts when it is part of a known one, whatever its case: "jp" lies within
    // "jpg", and the empty one of "lone." within any. "jpgx" is longer than what it resembles, and
    // "pngjpg" is two run together, so neither counts. A name without a dot has no extension at
    // all, and "v.jpg.txt" is judged by its last one.
    const Row rows[] = {
        {"a.jpg", true},     {"b.JPG", true},  {"c.Jpeg", true},  {"d.PNG", true},
        {"e.bmp", true},     {"f.jpe", true},  {"g.jif", true},   {"h.jfif", true},
        {"i.gif", true},     {"j.giff", true}, {"k.tga", true},   {"l.bpx", true},
        {"m.vda", true},     {"n.icb", true},  {"o.jp", true},    {"p.gi", true},
        {"q.tg", true},      {"r.b", true},    {"s.jpgx", false},
#ifndef _WIN32
        {"lone.", true},  // Windows drops a name's last dot
#endif
        {"t.tif", false},    {"u.mp4", false}, {"README", false}, {"v.jpg.txt", false},
        {"w.pngjpg", false},
    };
    for (const Row& row : rows)
        temp.MakeFile(row.name);
    const Scanned s = ScanTree(temp);
    for (const Row& row : rows)
        EXPECT_EQ(Listed(s, row.name), row.listed) << row.name;
    // Files seen include those not listed, so the total is the number of rows, not of pictures.
    EXPECT_EQ(s.session.List.FilesSeen(), static_cast<std::int32_t>(std::size(rows)));
}

// The further formats are listed only when asked for, whole extensions only; left out, they are
// counted (outside the stasis folders, as listed pictures would be).
TEST(FolderScan, ListsFurtherFormatsWhenAsked) {
    testing::TempFolder temp;
    struct Row {
        std::string name;
        bool further;  // one of the further formats
    };
    // "h" and "we" are parts of "heic" and "webp" and must stay out even when the further formats
    // are on, unlike parts of the usual extensions.
    const Row rows[] = {
        {"a.webp", true}, {"b.AVIF", true},   {"c.heic", true}, {"d.HeIf", true},
        {"e.jxl", true},  {"f.tif", true},    {"g.TIFF", true}, {"h.h", false},
        {"i.we", false},  {"j.tiffs", false}, {"k.jpg", false},
    };
    for (const Row& row : rows)
        temp.MakeFile(row.name);
    temp.MakeFile("__stasis/set-aside.webp");

    const Scanned off = ScanTree(temp);
    EXPECT_EQ(off.session.List.EntryCount(), 1) << "only k.jpg";
    // Rows a to g make seven; the webp file in __stasis would make it eight if it were counted.
    EXPECT_EQ(off.session.OtherFormatsLeftOut, 7);

    const Scanned on = ScanTree(temp, true);
    // Turning the further formats on must not cost the usual ones, hence k.jpg is expected as
    // well.
    for (const Row& row : rows)
        EXPECT_EQ(Listed(on, row.name), row.further || row.name == "k.jpg") << row.name;
    EXPECT_FALSE(Listed(on, "__stasis/set-aside.webp"));
    EXPECT_EQ(on.session.OtherFormatsLeftOut, 0);
}

// The names match in any case but as a whole, and just at the top: "x/__stasis" is an ordinary
// folder, and so is "__stasis_other".
TEST(FolderScan, SkipsOnlyTheStasisFoldersOfTheRoot) {
    testing::TempFolder temp;
    temp.MakeFile("__stasis/a.jpg");
    temp.MakeFile("__STASIS_BACK/deep/b.jpg");
    temp.MakeFile("x/__stasis/c.jpg");
    temp.MakeFile("__stasis_other/d.jpg");
    const Scanned s = ScanTree(temp);
    // All four files are seen, the two in stasis folders included; these are just not listed.
    EXPECT_EQ(s.session.List.FilesSeen(), 4);
    EXPECT_EQ(s.session.List.EntryCount(), 2);
    EXPECT_FALSE(Listed(s, "__stasis/a.jpg"));
    EXPECT_FALSE(Listed(s, "__STASIS_BACK/deep/b.jpg"));
    EXPECT_TRUE(Listed(s, "x/__stasis/c.jpg"));
    EXPECT_TRUE(Listed(s, "__stasis_other/d.jpg"));
}

// The paths an update's walk finds that the session's list lacks.
std::vector<std::string> NewPicturePaths(const Session& session) {
    // The session is const and its list is handed over through a callable that returns a pointer
    // to it, so the walk compares against the live list and the findings come back separately, not
    // added to it.
    CountingProgress progress;
    const NewPictures found = FindNewPictures(
        session, [&session] { return &session.List; }, progress);
    std::vector<std::string> paths;
    for (const auto& entry : found.entries)
        paths.push_back(entry.path);
    return paths;
}

TEST(FolderScan, NeverWalksATrashNorListsAnotherSystemsFiles) {
    // A root at the top of a disk holds its trash; a root at or above a home holds the home's. A
    // NAS, a Mac and a sync tool put their own files into the tree.
    testing::TempFolder temp;
    // The listed rows are near misses that keep the rules narrow. "Trash" counts below
    // ".local/share" but not at the top or below a plain "share", ".Trash.old" is no trash, and
    // "._" matters at the start of a name, not inside it as in "x._y.jpg".
    const struct {
        const char* path;
        bool listed;
    } cases[] = {
        {".Trash-1000/files/a.jpg", false},
        {".Trash/1000/files/b.jpg", false},
        {"u/.local/share/Trash/files/c.jpg", false},
        {".local/share/Trash/files/d.jpg", false},
        {"$RECYCLE.BIN/S-1-5-21/$R0AB12.jpg", false},
        {"$Recycle.Bin/e.jpg", false},
        {"Trash/f.jpg", true},
        {"u/share/Trash/g.jpg", true},
        {"my.Trash/h.jpg", true},
        {".Trash.old/i.jpg", true},
        {"u/.local/share/j.jpg", true},
        {"@eaDir/p.jpg/SYNOPHOTO_THUMB_XL.jpg", false},
        {"sub/@eaDir/q.jpg/SYNOPHOTO_THUMB_M.jpg", false},
        {"#recycle/r.jpg", false},
        {".@__thumb/s.jpg", false},
        {"._t.jpg", false},
        {"sub/._u.jpg", false},
        {"v.sync-conflict-20260104-101112-ABCDEFG.jpg", false},
        {"eaDir/w.jpg", true},
        {"x._y.jpg", true},
        {"sync-conflict.jpg", true},
    };
    // The cases share one tree, so a rule that skips too much shows up as a neighbour's missing
    // picture.
    for (const auto& c : cases)
        temp.MakeFile(c.path);
    const Scanned s = ScanTree(temp);
    for (const auto& c : cases)
        EXPECT_EQ(Listed(s, c.path), c.listed) << c.path;
    // An update's walk is the same walk.
    testing::TempFolder fresh;
    // k.jpg is listed before the other two files exist. The update must then find l.jpg alone: the
    // k.jpg in the trash has a path the list lacks, so it would be reported if the walk went in
    // there.
    fresh.MakeFile("k.jpg");
    Scanned updated = ScanTree(fresh);
    fresh.MakeFile(".Trash-1000/files/k.jpg");
    fresh.MakeFile("l.jpg");
    const std::vector<std::string> found = NewPicturePaths(updated.session);
    EXPECT_EQ(found, std::vector<std::string>{"l.jpg"});
}

TEST(FolderScan, FilesOfAFolderComeBeforeItsSubtreesDepthFirst) {
    testing::TempFolder temp;
    for (const char* f :
         {"b.jpg", "a.jpg", "sub/x.jpg", "sub/deeper/y.jpg", "sub/z.jpg", "other/o.jpg", "c.jpg"}) {
        temp.MakeFile(f);
    }
    temp.MakeFolder("empty");
    const Scanned s = ScanTree(temp);
    const auto paths = Paths(s.session.List);
    ASSERT_EQ(paths.size(), 7u);

    // The root's files first, in the order the file system gives them.
    std::vector<std::string> rootFiles, folders;
    // The expected order is read from the folder itself, as it differs between file systems;
    // sorting here would test an order the walk does not promise.
    platform::FolderReader reader;
    ASSERT_TRUE(reader.Open(temp.Folder()));
    const char* name;
    platform::EntryKind kind;
    while (reader.Next(name, kind)) {
        (kind == platform::EntryKind::File ? rootFiles : folders).emplace_back(name);
    }
    // The first three paths can be compared with the root's files one for one because b, a and c
    // are all pictures.
    EXPECT_EQ(std::vector<std::string>(paths.begin(), paths.begin() + 3), rootFiles);
    // Each subtree is contiguous, and a folder's own files precede its subfolders' files.
    for (const std::string& prefix :
         {testing::Native("sub/"), testing::Native("other/"), testing::Native("sub/deeper/")}) {
        std::vector<std::size_t> at;
        for (std::size_t i = 0; i < paths.size(); ++i) {
            if (paths[i].starts_with(prefix))
                at.push_back(i);
        }
        ASSERT_FALSE(at.empty());
        // A subtree's positions have no gap when their span equals their number: three files under
        // "sub/" at 3, 4 and 5 give 5 - 3 + 1 = 3. One foreign path in between would make the span
        // 4.
        EXPECT_EQ(at.back() - at.front() + 1, at.size()) << prefix;
    }
    const auto at = [&paths](const std::string& p) {
        return std::find(paths.begin(), paths.end(), testing::Native(p));
    };
    EXPECT_GT(at("sub/deeper/y.jpg"), at("sub/x.jpg"));
    EXPECT_GT(at("sub/deeper/y.jpg"), at("sub/z.jpg"));
}

#ifndef _WIN32
TEST(FolderScan, FollowsLinksButWalksEachFolderOnce) {
    testing::TempFolder temp;
    temp.MakeFile("a/pic.jpg");
    temp.MakeFile("elsewhere.png");
    std::filesystem::create_directory_symlink(temp.path(), temp.path() / "a" / "up");  // a loop
    std::filesystem::create_symlink(temp.path() / "elsewhere.png", temp.path() / "a" / "link.png");
    std::filesystem::create_symlink(temp.path() / "nowhere", temp.path() / "a" / "dangling.jpg");
    const Scanned s = ScanTree(temp);
    EXPECT_TRUE(Listed(s, "a/pic.jpg"));
    EXPECT_TRUE(Listed(s, "a/link.png"));  // a link to a file is a file
    EXPECT_FALSE(Listed(s, "a/dangling.jpg"));
    // The three are elsewhere.png, a/pic.jpg and a/link.png. Walking the root again through a/up
    // would list pictures twice under longer paths.
    EXPECT_EQ(s.session.List.EntryCount(), 3);
}

// A link to a folder above the root would list the owner's other files and put them within a
// Delete's reach; a link to a tree elsewhere is a way to add it.
TEST(FolderScan, NeverEntersALinkToAFolderAboveTheRoot) {
    testing::TempFolder temp;
    temp.MakeFile("home/private.jpg");
    temp.MakeFile("home/pics/sub/pic.jpg");
    temp.MakeFile("other/trip/beach.jpg");
    // A relative link is resolved from the folder that holds it, so "up" leads to home, as the
    // absolute link "home" does, while "top" goes one level higher. All three would bring in
    // private.jpg; "other" leads to a tree beside home and is followed.
    std::filesystem::create_directory_symlink("../..", temp.path() / "home/pics/sub/up");
    std::filesystem::create_directory_symlink(temp.path() / "home", temp.path() / "home/pics/home");
    std::filesystem::create_directory_symlink(temp.path(), temp.path() / "home/pics/top");
    std::filesystem::create_directory_symlink("../../other", temp.path() / "home/pics/other");
    // Opened through a link of its own, too: "../.." is the real parent, not the link's.
    std::filesystem::create_directory_symlink(temp.path() / "home/pics", temp.path() / "alias");
    for (const char* root : {"home/pics", "alias"}) {
        Session session;
        SetRootFolder(session, (temp.path() / root).string());
        CountingProgress progress;
        RebuildList(session, progress);
        std::vector<std::string> paths = Paths(session.List);
        // Sorted because the order of the subfolders is the file system's.
        std::sort(paths.begin(), paths.end());
        EXPECT_EQ(paths, (std::vector<std::string>{"other/trip/beach.jpg", "sub/pic.jpg"})) << root;
    }
}

TEST(FolderScan, UnreadableFolderAddsNothing) {
    // Permissions do not stop root, so the folder would be read and the test would fail for no
    // reason.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    testing::TempFolder temp;
    temp.MakeFile("locked/a.jpg");
    temp.MakeFile("open/b.jpg");
    ::chmod((temp.path() / "locked").c_str(), 0);
    // The walk runs while the folder has no permissions; they are given back straight after, since
    // its contents could not be removed otherwise.
    const Scanned s = ScanTree(temp);
    ::chmod((temp.path() / "locked").c_str(), 0700);
    EXPECT_EQ(Paths(s.session.List), std::vector<std::string>{"open/b.jpg"});
}
#endif

TEST(FolderScan, PathTooLongForAnEntryIsCountedNotListed) {
    testing::TempFolder temp;
    // The length is split between folder and file because common file systems limit a single name
    // to 255 bytes. 200 + 1 + 51 + 4 gives 256, the longest path an entry takes, and one more n is
    // too many.
    const std::string folder(200, 'f');
    const std::string fits = folder + "/" + std::string(51, 'n') + ".jpg";     // 256 bytes
    const std::string tooLong = folder + "/" + std::string(52, 'n') + ".jpg";  // 257 bytes
    temp.MakeFile(fits);
    temp.MakeFile(tooLong);
    const Scanned s = ScanTree(temp);
    EXPECT_EQ(s.session.List.FilesSeen(), 2);
    EXPECT_EQ(Paths(s.session.List), std::vector<std::string>{testing::Native(fits)});
    EXPECT_EQ(s.leftOut, 1);
}

TEST(FolderScan, ReportsProgressAtMostOncePerSecondAndAtTheEnd) {
    testing::TempFolder temp;
    for (int i = 0; i < 1500; ++i)
        temp.MakeFile("d" + std::to_string(i % 7) + "/" + std::to_string(i) + ".jpg");
    Session session;
    SetRootFolder(session, temp.path().string());
    CountingProgress progress;
    const auto start = std::chrono::steady_clock::now();
    RebuildList(session, progress);
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
            .count();
    // The elapsed time is cut down to whole seconds, so the bound leaves room for that and for the
    // closing report: a walk of 0.9 seconds counts as 0 and may report three times.
    EXPECT_LE(progress.calls, seconds + 3);
    // The last report must carry the final totals, however few came before it.
    EXPECT_EQ(progress.lastListed, 1500);
    EXPECT_EQ(progress.lastSeen, 1500);
}

TEST(FolderScan, EmptyTreeLeavesAnEmptyList) {
    testing::TempFolder temp;
    temp.MakeFolder("a/b/c");
    const Scanned s = ScanTree(temp);
    EXPECT_EQ(s.session.List.EntryCount(), 0);
    EXPECT_EQ(s.session.List.FilesSeen(), 0);
    // One slot remains with no entry in it, in keeping with entries being numbered from 1.
    EXPECT_EQ(s.session.List.SlotCount(), 1);
}

}  // namespace
}  // namespace korvane
