// The list file under stress: saves that keep coming while the list changes, a walk stopped
// halfway, two instances saving at the same moment, a list file that is somebody else's.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <unistd.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/paths.h"
#include "storage/background_save.h"
#include "storage/list_file.h"
#include "support/list_marks.h"
#include "support/peak_memory.h"
#include "support/scan_steps.h"
#include "support/temp_folder.h"
#include "support/wait_until.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;

using testing::StepAtFirstReport;
using testing::WaitForTheNextSecond;

using testing::IndexOf;

std::vector<std::string> Marks(const PictureList& list) {
    return testing::Dump(list, true);
}

ListFileStore QuietStore() {
    return ListFileStore([] { return std::make_unique<StepAtFirstReport>(nullptr); });
}

// The window's side of the background save, as the viewer runs it: a timer asks for a save, the
// worker's word that one ended arrives later as an event, and the list changes in between.
TEST(BackgroundSave, SavesKeepFollowingChangesForAsLongAsTheyCome) {
    testing::TempFolder temp;
    for (int i = 0; i < 200; ++i)
        temp.MakeFile("p" + std::to_string(i) + ".jpg");
    ListFileStore store = QuietStore();
    Session session;
    ASSERT_TRUE(InitPaths(session, temp.path().string(), store));
    session.List.ResetLap();

    std::mutex mutex;
    std::condition_variable posted;
    int events = 0;
    std::atomic<int> ended{0};
    BackgroundSave saver([&] {
        ++ended;
        {
            const std::lock_guard lock(mutex);
            ++events;
        }
        posted.notify_one();
        // The worker goes on for a moment after its word: whoever takes the word must find the
        // outcome there all the same.
        std::this_thread::sleep_for(2ms);
    });
    saver.MarkSaved(session);
    // Ticks until fifty saves came back: saves that stopped following the changes never get
    // there (whatever the machine's pace, the minute is never what a working loop needs).
    int collected = 0;
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    for (int tick = 0; collected < 50 && std::chrono::steady_clock::now() < giveUp; ++tick) {
        session.List.MarkShown(session.List.PickRandomEntry(0));
        if (session.List.UnshownCount() == 0)
            session.List.ResetLap();
        if (tick % 3 == 0)
            saver.Start(session);  // the period
        std::unique_lock lock(mutex);
        posted.wait_for(lock, 1ms, [&] { return events > 0; });
        for (; events > 0; --events) {
            lock.unlock();
            if (const auto save = saver.Collect(session)) {
                EXPECT_TRUE(save->ok()) << *save->failure;
                ++collected;
            }
            lock.lock();
        }
    }
    saver.Finish(session);
    EXPECT_GE(collected, 50) << "saves stopped after " << collected << " of " << ended.load();

    // The last change is on disk after the next period.
    saver.Start(session);
    saver.Finish(session);
    PictureList saved;
    ASSERT_TRUE(ReadListFile(session.ListFilePath, saved).ok());
    EXPECT_EQ(Marks(saved), Marks(session.List));
}

TEST(BackgroundSave, APeriodThatFindsASaveRunningStartsTheNextOnceItEnds) {
    testing::TempFolder temp;
    temp.MakeFile("a.jpg");
    temp.MakeFile("b.jpg");
    ListFileStore store = QuietStore();
    Session session;
    ASSERT_TRUE(InitPaths(session, temp.path().string(), store));
    session.List.ResetLap();
    std::atomic<bool> release{false};
    BackgroundSave saver([&] {
        while (!release)
            std::this_thread::sleep_for(1ms);
    });
    saver.MarkSaved(session);
    session.List.MarkShown(IndexOf(session.List, "a.jpg"));
    ASSERT_TRUE(saver.Start(session));
    session.List.MarkShown(IndexOf(session.List, "b.jpg"));
    EXPECT_FALSE(saver.Start(session)) << "one save at a time";
    release = true;
    std::optional<ListSave> first;
    ASSERT_TRUE(testing::WaitUntil([&] { return (first = saver.Collect(session)).has_value(); }));
    EXPECT_TRUE(first->ok());
    EXPECT_TRUE(saver.Running()) << "the missed period's save follows at once";
    saver.Finish(session);
    PictureList saved;
    ASSERT_TRUE(ReadListFile(session.ListFilePath, saved).ok());
    EXPECT_EQ(Marks(saved), (std::vector<std::string>{"a.jpg 10", "b.jpg 10"}));
}

TEST(ListRebuild, AStoppedWalkKeepsTheOldListAndNoSaveSeesHalfOfTheNew) {
    testing::TempFolder temp;
    for (int i = 0; i < 3000; ++i)
        temp.MakeFile("d" + std::to_string(i % 30) + "/p" + std::to_string(i) + ".jpg");
    ListFileStore plain = QuietStore();
    Session session;
    ASSERT_TRUE(InitPaths(session, temp.path().string(), plain));
    session.List.ResetLap();
    session.List.MarkShown(3);
    ASSERT_FALSE(plain.SaveList(session));
    const std::vector<std::string> before = Marks(session.List);

    // A close during "Rebuild list...": the program saves what it has and stops the walk.
    ListFileStore* self = nullptr;
    std::int32_t seenAtStop = 0;
    ListFileStore store([&] {
        return std::make_unique<StepAtFirstReport>([&](std::int32_t seen) {
            seenAtStop = seen;
            EXPECT_FALSE(self->SaveList(session));
            self->StopBuilding();
        });
    });
    self = &store;
    WaitForTheNextSecond();
    EXPECT_EQ(store.LoadList(session, false), ListSource::Abandoned);
    EXPECT_LT(seenAtStop, 3000) << "stopped halfway";
    EXPECT_EQ(Marks(session.List), before) << "the old list stays";
    PictureList saved;
    ASSERT_TRUE(ReadListFile(session.ListFilePath, saved).ok());
    EXPECT_EQ(Marks(saved), before) << "the save during the walk wrote the old list whole";

    // A new root whose walk is stopped: the session stays on its old root, nothing is written.
    const std::string old = session.RootFolder;
    const std::string dropped = temp.MakeFolder("d7");
    WaitForTheNextSecond();
    EXPECT_FALSE(InitPaths(session, dropped, store));
    EXPECT_EQ(session.RootFolder, old);
    EXPECT_EQ(Marks(session.List), before);
    EXPECT_FALSE(std::filesystem::exists(dropped + "/_random.dat")) << "no half list written";
}

TEST(ListFileLock, TwoInstancesSavingAtTheSameMomentKeepBothMarks) {
    testing::TempFolder temp;
    const int kFiles = 40;
    for (int i = 0; i < kFiles; ++i)
        temp.MakeFile("p" + std::to_string(i) + ".jpg");
    ListFileStore store = QuietStore();
    for (int round = 0; round < 20; ++round) {
        Session first, second;
        ASSERT_TRUE(InitPaths(first, temp.path().string(), store));
        ASSERT_TRUE(InitPaths(second, temp.path().string(), store));
        first.List.MarkShown(IndexOf(first.List, "p" + std::to_string(round) + ".jpg"));
        second.List.MarkShown(IndexOf(second.List, "p" + std::to_string(round + 20) + ".jpg"));
        // Both end at once (one logout); each merges what the other wrote before its own write.
        std::atomic<int> ready{0};
        const auto save = [&](Session& s) {
            ListFileStore own = QuietStore();
            ++ready;
            while (ready < 2) {
            }
            EXPECT_FALSE(own.SaveList(s));
        };
        std::thread other(save, std::ref(second));
        save(first);
        other.join();
        PictureList saved;
        ASSERT_TRUE(ReadListFile(first.ListFilePath, saved).ok());
        std::int32_t shown = 0;
        for (std::int32_t i = 1; i <= saved.EntryCount(); ++i)
            shown += saved.Shown(i) != 0;
        ASSERT_EQ(shown, 2 * (round + 1)) << "round " << round << ": a mark was lost";
        // The next round starts from what is on disk, both marks in.
    }
}

#ifndef _WIN32
TEST(ListFileSafety, OnlyARegularFileOfTheUsersOwnIsTheRootsList) {
    testing::TempFolder temp;
    const std::string other = temp.MakeFolder("other");
    temp.MakeFile("other/x.jpg");
    temp.MakeFile("ours/a.jpg");
    const std::string ours = temp.MakeFolder("ours");
    ListFileStore store = QuietStore();
    Session theirs;
    ASSERT_TRUE(InitPaths(theirs, other, store));
    theirs.List.ResetLap();
    theirs.List.MarkShown(1);
    ASSERT_FALSE(store.SaveList(theirs));
    const auto theirBytes = std::filesystem::file_size(theirs.ListFilePath);

    // Our list file is a link to the other root's: refused, rebuilt, and saved as a file of our
    // own, the other root's list untouched.
    std::filesystem::create_symlink(theirs.ListFilePath, ours + "/_random.dat");
    PictureList read;
    EXPECT_EQ(ReadListFile(ours + "/_random.dat", read).refusal,
              "the file cannot be read: a symbolic link, not a file of its own");
    Session session;
    ASSERT_TRUE(InitPaths(session, ours, store));
    EXPECT_EQ(Marks(session.List), (std::vector<std::string>{"a.jpg 00"}));
    EXPECT_FALSE(std::filesystem::is_symlink(ours + "/_random.dat"));
    EXPECT_EQ(std::filesystem::file_size(theirs.ListFilePath), theirBytes);
    PictureList kept;
    ASSERT_TRUE(ReadListFile(theirs.ListFilePath, kept).ok());
    EXPECT_EQ(Marks(kept), (std::vector<std::string>{"x.jpg 10"}));

    // A list file that another user owns (only root can make one here).
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(theirs.ListFilePath.c_str(), 65534, 65534), 0);
        EXPECT_EQ(ReadListFile(theirs.ListFilePath, read).refusal,
                  "the file cannot be read: the file belongs to another user");
    }
}

TEST(ListFileSafety, AHugeFileIsJudgedByItsHeadBeforeItIsRead) {
    // Each gigabytes long, nearly all of it a hole: a sound list grown behind its length field's
    // back; and two whose length field matches their size, one with no container at all, one a
    // sound list's container with the hole behind it.
    testing::TempFolder temp;
    temp.MakeFile("a.jpg");
    ListFileStore store = QuietStore();
    Session session;
    ASSERT_TRUE(InitPaths(session, temp.path().string(), store));
    const auto copy = [&](const char* name) {
        const std::string path = temp.Folder() + name;
        std::filesystem::copy_file(session.ListFilePath, path);
        return path;
    };
    const std::string grown = copy("grown.dat"), sound = copy("sound.dat");
    const std::string zeros = temp.Folder() + "zeros.dat";
    std::fclose(std::fopen(zeros.c_str(), "wb"));
    const off_t huge = (off_t{1} << 31) - 16;
    const auto patchLengthField = [huge](const std::string& path) {
        const auto field = static_cast<std::uint32_t>(huge - 5);
        const std::uint8_t bytes[4] = {
            static_cast<std::uint8_t>(field), static_cast<std::uint8_t>(field >> 8),
            static_cast<std::uint8_t>(field >> 16), static_cast<std::uint8_t>(field >> 24)};
        std::FILE* f = std::fopen(path.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        ASSERT_EQ(std::fwrite(bytes, 1, 4, f), 4u);
        std::fclose(f);
    };
    patchLengthField(zeros);
    patchLengthField(sound);
    ASSERT_EQ(::truncate(grown.c_str(), off_t{3} << 30), 0);
    ASSERT_EQ(::truncate(zeros.c_str(), huge), 0);
    ASSERT_EQ(::truncate(sound.c_str(), huge), 0);
    const struct {
        std::string path;
        std::string refusal;
    } cases[] = {
        {grown, "the length field does not match the file length"},
        {zeros, "The data either was not compressed with HE3 or is corrupt"},
        {sound, "the file is longer than its header accounts for"},
    };
    for (const auto& c : cases) {
        const std::int64_t before = testing::PeakMemoryKiB();
        PictureList list;
        const ListRead read = ReadListFile(c.path, list);
        EXPECT_NE(read.refusal.value_or("").find(c.refusal), std::string::npos)
            << c.path << ": " << read.refusal.value_or("read");
        EXPECT_LT(testing::PeakMemoryKiB() - before, 64 * 1024) << c.path << " read whole";
        EXPECT_EQ(list.EntryCount(), 0);
    }
}
#endif

}  // namespace
}  // namespace korvane
