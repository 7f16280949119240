// New pictures joining a list without costing its lap: the old entries untouched but for those
// whose files are surely gone (marked removed), the new ones appended in walk order, unshown.
#include "storage/list_update.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/paths.h"
#include "storage/background_update.h"
#include "storage/list_file.h"
#include "support/list_marks.h"
#include "support/native_path.h"
#include "support/temp_folder.h"
#include "support/wait_until.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using testing::Dump;
using testing::IndexOf;
using testing::Native;

// A root whose list was written with marks, and the tree changed since: pictures added in an old
// folder, in a new one and at the top, two deleted, a removed entry's file back, and files that
// are not pictures or lie in the stasis folder.
class GrownTree : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"top.jpg", "a/one.jpg", "a/two.png", "b/three.jpg", "b/four.gif",
                                 "c/five.jpg", "back.jpg"})
            temp.MakeFile(name);
        SetRootFolder(session, temp.path().string());
        QuietProgress progress;
        ASSERT_TRUE(RebuildList(session, progress).complete);
        PictureList& list = session.List;
        list.ResetLap();
        list.CountLive();
        list.MarkShown(IndexOf(list, Native("a/one.jpg")));
        list.MarkShown(IndexOf(list, Native("c/five.jpg")));
        list.MarkRemoved(IndexOf(list, "back.jpg"));  // trashed, and then put back by hand
        ASSERT_FALSE(SaveListFile(session, TakeFromOther::Everything));
        before = Dump(list);
        unshownBefore = list.UnshownCount();

        std::filesystem::remove(temp.path() / Native("b/three.jpg"));
        std::filesystem::remove(temp.path() / Native("c/five.jpg"));
        for (const char* name : {"a/six.jpg", "new/seven.jpeg", "new/deep/eight.png", "nine.jpg",
                                 "a/notes.txt", "__stasis/aside.jpg"})
            temp.MakeFile(name);
    }

    // The new pictures in the order a walk of the tree lists them now.
    std::vector<std::string> NewInWalkOrder() const {
        Session fresh;
        SetRootFolder(fresh, temp.path().string());
        QuietProgress progress;
        RebuildList(fresh, progress);
        std::vector<std::string> added;
        for (std::int32_t i = 1; i <= fresh.List.EntryCount(); ++i) {
            const std::string path(fresh.List.RelativePath(i));
            if (IndexOf(session.List, path) == 0)
                added.push_back(path + " 00");
        }
        return added;
    }

    testing::TempFolder temp;
    Session session;
    std::vector<std::string> before;
    std::int32_t unshownBefore = 0;
};

TEST_F(GrownTree, OldEntriesStayAsTheyWereAndNewOnesFollowInWalkOrderUnshown) {
    Session updated;
    SetRootFolder(updated, temp.path().string());
    QuietProgress progress;
    const ListFileUpdate update = UpdateListFile(updated, progress);
    ASSERT_FALSE(update.refusal);
    ASSERT_FALSE(update.failure);
    EXPECT_EQ(update.added, 5) << "four new, and back.jpg back";
    EXPECT_EQ(update.gone, 2);

    // What the file now holds, read back as the viewer would.
    PictureList saved;
    ASSERT_TRUE(ReadListFile(updated.ListFilePath, saved).ok());
    const std::vector<std::string> lines = Dump(saved);
    ASSERT_EQ(lines.size(), before.size() + 4);
    // The two deleted files' entries marked removed (the unshown one leaving the lap's count),
    // the removed one whose file is back live and unshown in its place, every other old entry as
    // it was.
    std::vector<std::string> old = before;
    for (std::string& line : old) {
        if (line.rfind(Native("b/three.jpg") + " ", 0) == 0 ||
            line.rfind(Native("c/five.jpg") + " ", 0) == 0)
            line.back() = '1';
        if (line.rfind("back.jpg ", 0) == 0)
            line = "back.jpg 00";
    }
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 7), old)
        << "positions and flags of the old entries";
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 7, lines.end()), NewInWalkOrder());
    EXPECT_EQ(saved.UnshownCount(), unshownBefore + 5 - 1);

    // The lap goes on: each new picture comes once, no picture shown before comes again.
    saved.CountLive();
    std::multiset<std::string> shownNow;
    while (const std::int32_t next = saved.PickRandomEntry(0)) {
        shownNow.insert(std::string(saved.RelativePath(next)));
        saved.MarkShown(next);
    }
    for (const char* name : {"a/six.jpg", "new/seven.jpeg", "new/deep/eight.png", "nine.jpg"})
        EXPECT_EQ(shownNow.count(Native(name)), 1u) << name;
    EXPECT_EQ(shownNow.count(Native("a/one.jpg")), 0u);
    EXPECT_EQ(shownNow.count("back.jpg"), 1u) << "a picture put back rejoins the lap";

    // A second update finds nothing new and leaves the file as it is.
    const auto stamp = platform::StampOf(updated.ListFilePath);
    Session again;
    SetRootFolder(again, temp.path().string());
    const ListFileUpdate second = UpdateListFile(again, progress);
    EXPECT_EQ(second.added, 0);
    EXPECT_EQ(second.gone, 0);
    EXPECT_EQ(platform::StampOf(updated.ListFilePath), stamp);
}

// An entry leaves the lap only when the file system says its file is not there: a file or a whole
// folder deleted, yes; a folder that cannot be read, no; a walk that met no picture at all (an
// empty mount point, a share not mounted), nothing.
TEST(GoneFiles, OnlyWhatIsSurelyGoneIsMarkedRemoved) {
    testing::TempFolder temp;
    for (const char* name : {"a.jpg", "b.jpg", "old/c.jpg", "old/deep/d.jpg", "locked/e.jpg"})
        temp.MakeFile(name);
    Session session;
    SetRootFolder(session, temp.path().string());
    QuietProgress progress;
    ASSERT_TRUE(RebuildList(session, progress).complete);
    session.List.ResetLap();
    ASSERT_FALSE(SaveListFile(session, TakeFromOther::Everything));
    std::filesystem::remove(temp.path() / "a.jpg");
    std::filesystem::remove_all(temp.path() / "old");
    const auto locked = temp.path() / "locked";
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    const bool lockedReadable = std::filesystem::exists(locked / "e.jpg");  // root reads anything

    Session updated;
    SetRootFolder(updated, temp.path().string());
    const ListFileUpdate update = UpdateListFile(updated, progress);
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
    ASSERT_FALSE(update.failure);
    EXPECT_EQ(update.added, 0);
    EXPECT_EQ(update.gone, 3);
    for (const char* name : {"a.jpg", "old/c.jpg", "old/deep/d.jpg"})
        EXPECT_EQ(updated.List.Removed(IndexOf(updated.List, Native(name))), 1) << name;
    EXPECT_EQ(updated.List.Removed(IndexOf(updated.List, "b.jpg")), 0);
    EXPECT_EQ(updated.List.Removed(IndexOf(updated.List, Native("locked/e.jpg"))), 0)
        << (lockedReadable ? "a file that is there" : "a folder that cannot be read is not gone");
    EXPECT_EQ(updated.List.UnshownCount(), 2);
    EXPECT_EQ(updated.List.LiveCount(), 2);

    // Every file gone at once, as a share that is not mounted looks: nothing is marked.
    std::filesystem::remove(temp.path() / "b.jpg");
    std::filesystem::remove_all(locked);
    Session empty;
    SetRootFolder(empty, temp.path().string());
    const ListFileUpdate none = UpdateListFile(empty, progress);
    EXPECT_EQ(none.gone, 0);
    EXPECT_EQ(empty.List.Removed(IndexOf(empty.List, "b.jpg")), 0);
}

#ifndef _WIN32
// A list an older Windows build wrote holds '\\' between folders. Linux's update meets those
// pictures under '/': the same entries, spelt anew with their marks, none added again, none gone.
// Where a file bears the backslash in its very name (a legal Linux name), that file keeps the
// entry and the other is a new picture.
TEST(WindowsWrittenList, EntriesAreRespeltNotAddedAgain) {
    testing::TempFolder temp;
    for (const char* name : {"a.jpg", "k/b.png", "k/q/c.gif", "m/d.jpg", "m\\d.jpg"})
        temp.MakeFile(name);
    Session session;
    SetRootFolder(session, temp.path().string());
    PictureList& written = session.List;
    written.Append("a.jpg", 1, 0);
    written.Append("k\\b.png", 1, 0);
    written.Append("k\\q\\c.gif", 0, 0);
    written.Append("m\\d.jpg", 1, 0);
    written.Append("gone\\e.jpg", 0, 0);
    written.SetUnshownCount(2);
    written.CountLive();
    ASSERT_FALSE(SaveListFile(session, TakeFromOther::Everything));

    Session updated;
    SetRootFolder(updated, temp.path().string());
    QuietProgress progress;
    const ListFileUpdate update = UpdateListFile(updated, progress);
    ASSERT_FALSE(update.failure);
    const PictureList& list = updated.List;
    ASSERT_EQ(list.EntryCount(), 6);
    EXPECT_EQ(list.RelativePath(2), "k/b.png");
    EXPECT_EQ(list.Shown(2), 1);
    EXPECT_EQ(list.RelativePath(3), "k/q/c.gif");
    EXPECT_EQ(list.Shown(3), 0);
    EXPECT_EQ(list.RelativePath(4), "m\\d.jpg") << "the file of that very name keeps its entry";
    EXPECT_EQ(list.RelativePath(6), "m/d.jpg");
    EXPECT_EQ(update.added, 1);
    EXPECT_EQ(update.gone, 1) << "gone\\e.jpg";
    EXPECT_EQ(list.Removed(5), 1);

    // The respelling is on disk: a second update finds nothing to do.
    Session again;
    SetRootFolder(again, temp.path().string());
    const ListFileUpdate second = UpdateListFile(again, progress);
    EXPECT_EQ(second.added, 0);
    EXPECT_EQ(second.gone, 0);
    EXPECT_EQ(again.List.RelativePath(2), "k/b.png");
    EXPECT_EQ(again.List.Shown(2), 1);
}
#endif

TEST_F(GrownTree, WithoutASoundListFileNothingIsRebuilt) {
    Session updated;
    SetRootFolder(updated, temp.path().string());
    QuietProgress progress;
    std::filesystem::resize_file(updated.ListFilePath, 10);  // damaged
    EXPECT_TRUE(UpdateListFile(updated, progress).refusal);
    EXPECT_EQ(std::filesystem::file_size(updated.ListFilePath), 10u);
    std::filesystem::remove(updated.ListFilePath);
    EXPECT_TRUE(UpdateListFile(updated, progress).refusal);
    EXPECT_FALSE(std::filesystem::exists(updated.ListFilePath));
}

TEST_F(GrownTree, InTheBackgroundTheWindowAppendsOnlyWhatItStillLacks) {
    // The viewer goes on meanwhile: it marks a picture, and another instance's save brings one of
    // the new pictures first (appended, and shown there).
    BackgroundUpdate update;
    std::atomic<bool> done = false;
    update.Start(session, [&done] { done = true; });
    session.List.MarkShown(IndexOf(session.List, Native("a/two.png")));
    session.List.Append("nine.jpg", 1, 0);
    ASSERT_TRUE(testing::WaitUntil([&] { return done.load(); })) << "the update never ended";
    const auto added = update.Collect(session);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->added, 4) << "three new, and back.jpg back";
    EXPECT_EQ(added->gone, 2) << "three.jpg and five.jpg";
    EXPECT_EQ(session.List.EntryCount(), 11);
    EXPECT_EQ(Dump(session.List)[7], "nine.jpg 10") << "not appended twice";
    EXPECT_EQ(session.List.Shown(IndexOf(session.List, Native("a/two.png"))), 1);
    EXPECT_EQ(session.List.UnshownCount(), unshownBefore - 1 + 4 - 1) << "three.jpg was unshown";
    EXPECT_FALSE(update.Collect(session)) << "told once";
}

TEST_F(GrownTree, AStoppedBackgroundUpdateChangesNothing) {
    std::atomic<int> calls = 0;
    for (int round = 0; round < 20; ++round) {
        BackgroundUpdate update;
        update.Start(session, [&calls] { ++calls; });
        if (round % 2 == 1)
            std::this_thread::sleep_for(std::chrono::microseconds(200 * round));
        update.Stop();
        const int seen = calls;
        std::this_thread::sleep_for(2ms);
        EXPECT_EQ(calls, seen) << "nothing is told after the stop";
    }
    EXPECT_EQ(Dump(session.List), before);
}

}  // namespace
}  // namespace korvane
