// The list file's keeper with another instance on the same root: what the other saved comes in on
// the save's worker, and a lap begun here is not undone by the other's marks of the lap before.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "core/paths.h"
#include "storage/list_file.h"
#include "storage/list_keeper.h"
#include "support/list_marks.h"
#include "support/temp_folder.h"
#include "support/wait_until.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using testing::Dump;
using testing::IndexOf;

// A root with a.jpg to e.jpg, its list file written, and two instances on it: ours, kept by a
// ListKeeper as the viewer keeps it, and theirs, saving as a plain store does.
class TwoInstances : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"})
            temp.MakeFile(name);
        ASSERT_TRUE(keeper.Open(temp.path().string()));
        ASSERT_TRUE(InitPaths(theirs, temp.path().string(), store));
        keeper.OnSaveEnded([this] { ++saves; });
    }

    void Mark(Session& s, const char* name) { s.List.MarkShown(IndexOf(s.List, name)); }
    void Remove(Session& s, const char* name) { s.List.MarkRemoved(IndexOf(s.List, name)); }
    // Theirs saves, a later file than ours.
    void TheySave() { ASSERT_FALSE(store.SaveList(theirs)); }
    // A background save, its outcome taken in as the window takes it. The window ticks at a steady
    // period, and the keeper spaces saves out by the time the last one took: ticked until one runs.
    void BackgroundSave() {
        const int before = saves;
        ASSERT_TRUE(testing::WaitUntil([&] {
            keeper.Tick();
            return saves != before;
        })) << "no save ended";
        const auto save = keeper.Collect();
        ASSERT_TRUE(save && save->ok());
    }
    std::vector<std::string> OnDisk() {
        PictureList saved;
        EXPECT_TRUE(ReadListFile(ours.ListFilePath, saved).ok());
        return Dump(saved, true);
    }

    testing::TempFolder temp;
    ListFileStore store{[] { return std::make_unique<QuietProgress>(); }};
    Session ours;
    Session theirs;
    ListKeeper keeper{ours, store};
    std::atomic<int> saves{0};
};

TEST_F(TwoInstances, TheOthersSaveIsMergedByTheBackgroundSaveAndReachesOurList) {
    Mark(ours, "a.jpg");
    Mark(theirs, "b.jpg");
    Remove(theirs, "c.jpg");
    TheySave();
    BackgroundSave();
    const std::vector<std::string> both{"a.jpg 10", "b.jpg 10", "c.jpg 01", "d.jpg 00", "e.jpg 00"};
    EXPECT_EQ(Dump(ours.List, true), both);
    EXPECT_EQ(OnDisk(), both);
    EXPECT_EQ(ours.List.UnshownCount(), 2);
    EXPECT_EQ(ours.List.LiveCount(), 4);
    EXPECT_EQ(ours.ListFileStamp, platform::StampOf(ours.ListFilePath)) << "the file is ours now";
}

// Another computer saving (its lock file there, fresh) makes the background save wait for a later
// turn, saying why; once it is gone the marks of this one reach the file, none lost meanwhile.
TEST_F(TwoInstances, ASaveOfAnotherComputerIsWaitedForAndNoMarkIsLost) {
    Mark(ours, "a.jpg");
    temp.MakeFile("_random.dat.lock", "other-pc, process 7, since now\n");
    const int before = saves;
    keeper.Tick();
    ASSERT_TRUE(testing::WaitUntil([&] { return saves != before; })) << "no save ended";
    const auto waited = keeper.Collect();
    ASSERT_TRUE(waited && !waited->ok());
    EXPECT_NE(waited->failure->find("another computer is saving it (other-pc, process 7"),
              std::string::npos)
        << *waited->failure;
    std::filesystem::remove(temp.path() / "_random.dat.lock");
    BackgroundSave();
    EXPECT_EQ(OnDisk(), (std::vector<std::string>{"a.jpg 10", "b.jpg 00", "c.jpg 00", "d.jpg 00",
                                                  "e.jpg 00"}));
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "_random.dat.lock")) << "a lock file left";
}

// A save that a share kept from replacing the list (another computer held it open) waits beside
// it, complete: a start takes its marks, and so does the next save, which then removes it.
TEST_F(TwoInstances, APendingSaveBesideTheListIsTakenAtStartAndByTheNextSaveThenRemoved) {
    const std::string pending = PendingListPath(ours.ListFilePath);
    Mark(theirs, "b.jpg");
    Remove(theirs, "c.jpg");
    ASSERT_TRUE(WriteListFile(pending, theirs.List).ok());

    Session starting;
    ASSERT_TRUE(InitPaths(starting, temp.path().string(), store));
    EXPECT_EQ(
        Dump(starting.List, true),
        (std::vector<std::string>{"a.jpg 00", "b.jpg 10", "c.jpg 01", "d.jpg 00", "e.jpg 00"}));

    Mark(ours, "a.jpg");
    BackgroundSave();
    EXPECT_EQ(OnDisk(), (std::vector<std::string>{"a.jpg 10", "b.jpg 10", "c.jpg 01", "d.jpg 00",
                                                  "e.jpg 00"}));
    EXPECT_FALSE(std::filesystem::exists(pending)) << "the pending save was left";

    // A damaged list beside a sound pending save: the pending save is the list.
    ASSERT_TRUE(WriteListFile(pending, ours.List).ok());
    temp.MakeFile("_random.dat", "damaged");
    Session after;
    ASSERT_TRUE(InitPaths(after, temp.path().string(), store));
    EXPECT_EQ(Dump(after.List, true), Dump(ours.List, true));

    // A share's client removes the old list before it renames the new one into its place: a
    // connection lost in between leaves only the finished temporary, and it is the list (left
    // where it is: it may be a copy the user keeps under such a name).
    std::filesystem::remove(ours.ListFilePath);
    std::filesystem::remove(pending);
    const std::string cut = ours.ListFilePath + ".Ab12Cd";
    ASSERT_TRUE(WriteListFile(cut, ours.List).ok());
    Session recovered;
    ASSERT_TRUE(InitPaths(recovered, temp.path().string(), store));
    EXPECT_EQ(Dump(recovered.List, true), Dump(ours.List, true)) << "the lap was lost";
    Mark(recovered, "e.jpg");
    ASSERT_FALSE(store.SaveList(recovered));
    EXPECT_EQ(OnDisk(), (std::vector<std::string>{"a.jpg 10", "b.jpg 10", "c.jpg 01", "d.jpg 00",
                                                  "e.jpg 10"}));
    EXPECT_TRUE(std::filesystem::exists(cut)) << "a finished file of another was removed";
}

TEST_F(TwoInstances, ALapBegunHereTakesOnlyTheOthersRemovalsAndNewEntries) {
    Mark(ours, "a.jpg");
    Mark(theirs, "b.jpg");
    ours.List.ResetLap();  // "Reset viewer"
    Mark(ours, "c.jpg");
    Remove(theirs, "d.jpg");
    theirs.List.Append("new.jpg", 1, 0);
    TheySave();
    BackgroundSave();
    const std::vector<std::string> reset{"a.jpg 00", "b.jpg 00", "c.jpg 10",
                                         "d.jpg 01", "e.jpg 00", "new.jpg 00"};
    EXPECT_EQ(Dump(ours.List, true), reset);
    EXPECT_EQ(OnDisk(), reset);

    // They go on with the old lap and save again; our save at the end keeps our lap all the same.
    Mark(theirs, "e.jpg");
    TheySave();
    ASSERT_EQ(keeper.SaveNow(), std::nullopt);
    EXPECT_EQ(OnDisk(), reset);
}

TEST_F(TwoInstances, ARebuildHereIsNotUndoneByTheOthersOlderSave) {
    Mark(theirs, "a.jpg");
    Mark(theirs, "b.jpg");
    ASSERT_EQ(keeper.Rebuild(), ListSource::Built);
    Mark(ours, "c.jpg");
    TheySave();
    BackgroundSave();
    EXPECT_EQ(OnDisk(), (std::vector<std::string>{"a.jpg 00", "b.jpg 00", "c.jpg 10", "d.jpg 00",
                                                  "e.jpg 00"}));
}

TEST_F(TwoInstances, ALapBegunWhileTheSaveRunsKeepsTheOthersShownMarksOut) {
    Mark(theirs, "a.jpg");
    Remove(theirs, "b.jpg");
    TheySave();
    Mark(ours, "c.jpg");
    keeper.Tick();
    ours.List.ResetLap();  // the lap ends before the save's outcome is taken
    ASSERT_TRUE(testing::WaitUntil([&] { return saves != 0; })) << "no save ended";
    ASSERT_TRUE(keeper.Collect());
    EXPECT_EQ(Dump(ours.List, true), (std::vector<std::string>{"a.jpg 00", "b.jpg 01", "c.jpg 00",
                                                               "d.jpg 00", "e.jpg 00"}));
}

#ifndef _WIN32
TEST_F(TwoInstances, TheWindowsThreadNeverWaitsForTheOthersLockOrReadsTheirSave) {
    Mark(theirs, "a.jpg");
    TheySave();
    Mark(ours, "b.jpg");
    const platform::FileStamp theirFile = platform::StampOf(ours.ListFilePath);
    {
        // The other instance is in the middle of its own save.
        const auto held = LockListFile(ours.ListFilePath);
        ASSERT_TRUE(held->held());
        keeper.Tick();  // returns without the lock: the worker waits for it
        EXPECT_EQ(Dump(ours.List, true)[0], "a.jpg 00") << "their save is not read here";
        std::this_thread::sleep_for(100ms);
        EXPECT_EQ(saves, 0);
        EXPECT_EQ(platform::StampOf(ours.ListFilePath), theirFile) << "written under their lock";
    }
    ASSERT_TRUE(testing::WaitUntil([&] { return saves != 0; })) << "no save after the lock";
    ASSERT_TRUE(keeper.Collect());
    EXPECT_EQ(OnDisk(), (std::vector<std::string>{"a.jpg 10", "b.jpg 10", "c.jpg 00", "d.jpg 00",
                                                  "e.jpg 00"}));
}
#endif

}  // namespace
}  // namespace korvane
