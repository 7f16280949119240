/*
 * Checks the small functions that split, join and complete paths as text, and the probe that tells
 * what a path leads to. The text functions never look at the disk and know one separator, that of
 * the platform; the expected values are converted by Native. The probe works on real files in a
 * temporary folder and answers 0 for a file, 1 for a folder and 2 for nothing.
 */
#include "core/path_helpers.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <string>

#include "platform/native.h"
#include "support/native_path.h"
#include "support/temp_folder.h"

namespace korvane {
namespace {

using namespace std::string_literals;
using testing::Native;

TEST(PathHelpers, SplitTable) {
    struct Row {
        std::string path, folder, name;
    };
    const Row rows[] = {
        {Native("/pics/a/x.jpg"), Native("/pics/a/"), "x.jpg"},
        {"x.jpg", "", "x.jpg"},
        {Native("/pics/"), Native("/pics/"), ""},
        {"", "", ""},
#ifdef _WIN32
        // The backslash is the one separator; a slash is an ordinary character here.
        {"C:/Pics/x.jpg", "", "C:/Pics/x.jpg"},
#else
        // A backslash is an ordinary character of a Linux file name.
        {"C:\\Pics\\x.jpg", "", "C:\\Pics\\x.jpg"},
#endif
    };
    for (const Row& row : rows) {
        EXPECT_EQ(FolderOfPath(row.path), row.folder) << row.path;
        EXPECT_EQ(FileNameOfPath(row.path), row.name) << row.path;
        // Splitting loses nothing: the separator stays with the folder, so the two parts joined
        // give the path again.
        EXPECT_EQ(FolderOfPath(row.path) + FileNameOfPath(row.path), row.path);
    }
}

TEST(PathHelpers, CutAtNullAddBackslashFullPath) {
    // The s suffix matters: it keeps all five characters, where a plain literal would already end
    // at the null.
    EXPECT_EQ(CutAtNull("ab\0cd"s), "ab");
    EXPECT_EQ(CutAtNull("\0ab"s), "");
    EXPECT_EQ(CutAtNull("abc"), "abc");

    struct Row {
        std::string in, out;
    };
#ifdef _WIN32
    const Row other{"pics/", "pics/\\"};
#else
    // The last character is not this platform's separator, so one is added behind it.
    const Row other{"pics\\", "pics\\/"};
#endif
    for (const Row& row : {Row{Native("/pics"), Native("/pics/")},
                           Row{Native("/pics/"), Native("/pics/")}, Row{"", Native("/")}, other}) {
        // AddBackslash changes its argument in place, so it works on a copy. A path that already
        // ends in a separator stays as it is, and an empty one becomes just the separator.
        std::string path = row.in;
        AddBackslash(path);
        EXPECT_EQ(path, row.out) << row.in;
    }

    // A plain joining: the root has to bring its separator along.
    EXPECT_EQ(FullPath(Native("/pics/"), Native("a/x.jpg")), Native("/pics/a/x.jpg"));
    // The stored text is taken whole: callers cut it themselves.
    EXPECT_EQ(FullPath("/pics/", "x.jpg\0tail"s), "/pics/x.jpg\0tail"s);
}

TEST(PathHelpers, ProbePathTellsFileFolderAndNothing) {
    testing::TempFolder temp;
    const std::string file = temp.MakeFile("a.jpg");
    const std::string folder = temp.MakeFolder("sub");

    EXPECT_EQ(ProbePath(file), 0);
    EXPECT_EQ(ProbePath(folder), 1);
    EXPECT_EQ(ProbePath(folder + platform::kPathSeparator), 1);
    EXPECT_EQ(ProbePath(temp.Folder() + "missing"), 2);
    EXPECT_EQ(ProbePath(""), 2);
    // A separator after a file's name asks for a folder, and there is none of that name.
    EXPECT_EQ(ProbePath(file + platform::kPathSeparator), 2);
}

#ifndef _WIN32
TEST(PathHelpers, ProbePathOnLinksAndFifos) {
    testing::TempFolder temp;
    std::filesystem::create_symlink(temp.path() / "gone", temp.path() / "dangling");
    // The link exists but its target does not; the probe follows it and so finds nothing.
    EXPECT_EQ(ProbePath((temp.path() / "dangling").string()), 2);

    // A fifo without a writer must not hang the probe.
    const std::string fifo = (temp.path() / "fifo").string();
    // Opening a fifo to read normally waits for a writer, and none ever comes here.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(ProbePath(fifo), 0);
}

TEST(PathHelpers, ProbePathCountsUnreadableFileAsFolder) {
    // Permissions don't stop root, so the unreadable file could not be set up.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    testing::TempFolder temp;
    const std::string file = temp.MakeFile("locked.jpg");
    ::chmod(file.c_str(), 0);
    // The file can't be opened, and the probe then answers as for a folder.
    EXPECT_EQ(ProbePath(file), 1);
}
#endif

}  // namespace
}  // namespace korvane
