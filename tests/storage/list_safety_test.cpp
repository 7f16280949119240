// The lap kept through what a desktop does to it: a second instance saving the same list, a killed
// save, a list file that is not a file, a list that points outside its root, saves in the
// background.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/paths.h"
#include "storage/background_save.h"
#include "storage/list_file.h"
#include "support/file_bytes.h"
#include "support/list_marks.h"
#include "support/native_path.h"
#include "support/temp_folder.h"

namespace korvane {
namespace {

ListFileStore Store() {
    return ListFileStore([] { return std::make_unique<QuietProgress>(); });
}

struct Entry {
    std::string path;
    std::uint8_t shown = 0;
    std::uint8_t removed = 0;
};

PictureList ListOf(const std::vector<Entry>& entries) {
    PictureList list;
    for (const Entry& e : entries)
        list.Append(e.path, e.shown, e.removed);
    list.CountLive();
    return list;
}

using testing::Dump;
using testing::IndexOf;

TEST(ListMerge, MarksOfEitherSideAreKept) {
    struct Row {
        const char* what;
        std::vector<Entry> ours, theirs;
        std::vector<std::string> merged;
        std::int32_t unshown, live;
    };
    const std::vector<Row> rows = {
        {"both sides marked",
         {{"a", 1, 0}, {"b"}, {"c"}},
         {{"a"}, {"b", 1, 0}, {"c"}},
         {"a 10", "b 10", "c 00"},
         1,
         3},
        {"one side removed", {{"a", 1, 0}, {"b"}}, {{"a", 1, 1}, {"b"}}, {"a 11", "b 00"}, 1, 1},
        {"entries on one side only",
         {{"a"}, {"mine", 1, 0}},
         {{"a"}, {"theirs", 1, 0}, {"new"}},
         {"a 00", "mine 10", "theirs 10", "new 00"},
         2,
         4},
        {"a list rebuilt in between (every mark dropped there)",
         {{"a", 1, 0}, {"b", 0, 1}, {"c"}},
         {{"c"}, {"a"}, {"b"}, {"d"}},
         {"a 10", "b 01", "c 00", "d 00"},
         2,
         3},
    };
    for (const Row& row : rows) {
        PictureList ours = ListOf(row.ours);
        MergeListFile(ListOf(row.theirs), ours);
        EXPECT_EQ(Dump(ours), row.merged) << row.what;
        EXPECT_EQ(ours.UnshownCount(), row.unshown) << row.what;
        EXPECT_EQ(ours.LiveCount(), row.live) << row.what;
    }
}

TEST(ListMerge, TwoInstancesOnOneRootEndWithTheUnionOfTheirMarks) {
    testing::TempFolder temp;
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
        temp.MakeFile(name);
    ListFileStore store = Store();
    Session first, second;
    InitPaths(first, temp.path().string(), store);   // rebuilds and saves
    InitPaths(second, temp.path().string(), store);  // loads that file
    first.List.ResetLap();
    second.List.ResetLap();
    first.List.MarkShown(IndexOf(first.List, "a.jpg"));
    second.List.MarkShown(IndexOf(second.List, "b.jpg"));
    second.List.MarkRemoved(IndexOf(second.List, "c.jpg"));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // a later time stamp
    ASSERT_FALSE(store.SaveList(first));
    ASSERT_FALSE(store.SaveList(second)) << "the second saves last";

    PictureList saved;
    ASSERT_TRUE(ReadListFile(first.ListFilePath, saved).ok());
    EXPECT_EQ(Dump(saved, true),
              (std::vector<std::string>{"a.jpg 10", "b.jpg 10", "c.jpg 01", "d.jpg 00"}));
    // A save of a list nobody else touched meanwhile takes nothing in.
    first.List.MarkShown(IndexOf(first.List, "d.jpg"));
    ASSERT_FALSE(store.SaveList(first)) << "merges the second's save once";
    ASSERT_TRUE(ReadListFile(first.ListFilePath, saved).ok());
    EXPECT_EQ(Dump(saved, true),
              (std::vector<std::string>{"a.jpg 10", "b.jpg 10", "c.jpg 01", "d.jpg 10"}));
}

#ifndef _WIN32
TEST(ListFileSafety, AFifoOrAFolderIsNoListFile) {
    testing::TempFolder temp;
    temp.MakeFile("a.jpg");
    const std::string path = temp.Folder() + "_random.dat";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    PictureList list;
    EXPECT_EQ(ReadListFile(path, list).refusal, "the file cannot be read: not a regular file")
        << "refused at once, without waiting for a writer";

    // Start-up rebuilds the list; its save replaces the FIFO with a real list file.
    ListFileStore store = Store();
    Session session;
    InitPaths(session, temp.path().string(), store);
    EXPECT_EQ(session.List.EntryCount(), 1);
    EXPECT_TRUE(std::filesystem::is_regular_file(path));

    // A folder in its place cannot be written over: the save says why.
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    EXPECT_EQ(store.SaveList(session), "Is a directory");
}
#endif

TEST(ListFileSafety, AnEntryLeadingOutOfTheRootIsRefusedAloneTheRestKeepsItsMarks) {
    testing::TempFolder temp;
    const std::string path = temp.Folder() + "_random.dat";
#ifdef _WIN32
    // Windows takes either slash, and a drive letter leads anywhere.
    const auto escapes = {
        "..\\outside\\victim.jpg", "\\etc\\victim.jpg", "sub/../../victim.jpg", "..",
        "C:\\victim.jpg",          "c:victim.jpg",      "a\\..\\b.jpg"};
    const auto fines = {"..hidden.jpg", "sub\\x..y.jpg"};
#else
    const auto escapes = {"../outside/victim.jpg", "/etc/victim.jpg", "sub/../../victim.jpg", ".."};
    // A backslash is an ordinary character of a Linux file name.
    const auto fines = {"..hidden.jpg", "sub/x..y.jpg", "a\\..\\b.jpg"};
#endif
    for (const char* escape : escapes) {
        ASSERT_TRUE(WriteListFile(
                        path, ListOf({{"fine.jpg", 1}, {escape}, {"gone.jpg", 1, 1}, {"next.jpg"}}))
                        .ok());
        PictureList list;
        const ListRead read = ReadListFile(path, list);
        ASSERT_TRUE(read.ok()) << escape;
        EXPECT_EQ(read.outside, std::vector<std::int32_t>{2}) << escape;
        EXPECT_EQ(list.EntryCount(), 4) << "every file id stays";
        EXPECT_EQ(testing::Dump(list),
                  (std::vector<std::string>{"fine.jpg 10", testing::Native(escape) + " 01",
                                            "gone.jpg 11", "next.jpg 00"}))
            << escape;
        EXPECT_EQ(list.RelativePath(2), testing::Native(escape)) << "kept, never acted on";
        EXPECT_FALSE(list.IsLive(2)) << escape;
    }
    for (const char* fine : fines) {
        ASSERT_TRUE(WriteListFile(path, ListOf({{fine}})).ok());
        PictureList list;
        EXPECT_TRUE(ReadListFile(path, list).ok()) << fine;
    }
}

TEST(ListFileSafety, ASaveLeavesNoTemporaryFilesAndClearsThoseOfKilledSaves) {
    testing::TempFolder temp;
    const std::string path = temp.Folder() + "_random.dat";
    // Left by saves killed long ago (unfinished: the length field still zero), by one at work
    // right now, and a copy of a list the user keeps under a name of the same shape.
    const std::string stale = testing::Spit(temp.Folder() + "_random.dat.Ab3xYz", {0, 0, 0, 0, 9});
    const std::string working = testing::Spit(temp.Folder() + "_random.dat.Qw9Rt2", {0, 0, 0, 0});
    ASSERT_TRUE(WriteListFile(temp.Folder() + "_random.dat.backup", ListOf({{"x.jpg"}})).ok());
    const std::string mine = temp.Folder() + "_random.dat.backup";
    const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(1);
    std::filesystem::last_write_time(stale, old);
    std::filesystem::last_write_time(mine, old);

    ASSERT_TRUE(WriteListFile(path, ListOf({{"a.jpg"}})).ok());
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(temp.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"_random.dat", "_random.dat.Qw9Rt2",
                                               "_random.dat.backup"}));
}

TEST(ListFileSafety, SnapshotsKeepWhatTheyCopied) {
    PictureList list = ListOf({{"a"}, {"b"}});
    list.ResetLap();
    const PictureList snapshot = list.Snapshot();
    list.MarkShown(1);
    list.Append("c");
    list.MarkRemoved(2);
    EXPECT_EQ(Dump(snapshot), (std::vector<std::string>{"a 00", "b 00"}));
    EXPECT_EQ(snapshot.UnshownCount(), 2);
    EXPECT_EQ(Dump(list), (std::vector<std::string>{"a 10", "b 01", "c 00"}));
}

TEST(BackgroundSave, WritesTheListAsItWasAndTellsAFailure) {
    testing::TempFolder temp;
    for (const char* name : {"a.jpg", "b.jpg"})
        temp.MakeFile(name);
    ListFileStore store = Store();
    Session session;
    InitPaths(session, temp.path().string(), store);
    BackgroundSave saver;
    saver.MarkSaved(session);
    EXPECT_FALSE(saver.Start(session)) << "nothing changed";

    session.List.ResetLap();
    session.List.MarkShown(IndexOf(session.List, "b.jpg"));
    ASSERT_TRUE(saver.Start(session));
    session.List.MarkShown(IndexOf(session.List, "a.jpg"));  // while it writes: not in this save
    saver.Wait();
    const auto save = saver.Collect(session);
    ASSERT_TRUE(save && save->ok());
    PictureList saved;
    ASSERT_TRUE(ReadListFile(session.ListFilePath, saved).ok());
    EXPECT_EQ(Dump(saved, true), (std::vector<std::string>{"a.jpg 00", "b.jpg 10"}));
    EXPECT_FALSE(saver.Collect(session)) << "told once";

    // Its own save is no change by somebody else: the next save merges nothing back.
    EXPECT_EQ(session.ListFileStamp, platform::StampOf(session.ListFilePath));

    std::filesystem::remove_all(temp.path());  // the root went away
    ASSERT_TRUE(saver.Start(session));
    saver.Wait();
    const auto failed = saver.Collect(session);
    ASSERT_TRUE(failed);
#ifdef _WIN32
    EXPECT_EQ(failed->failure, "Path not found");
#else
    EXPECT_EQ(failed->failure, "No such file or directory");
#endif
}

}  // namespace
}  // namespace korvane
