// The platform seams as the model relies on them, on every platform (Linux, and Windows under
// Wine).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/directory.h"
#include "platform/files.h"
#include "platform/filesystem.h"
#include "platform/lock_file.h"
#include "platform/native.h"
#include "platform/single_instance.h"
#include "platform/user_temp.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mount.h>
#include <unistd.h>
#endif

namespace korvane::platform {
namespace {

using State = SingleInstance::State;
using testing::Bytes;

// The lock lasts as long as the object that holds it, so the holders must be named variables: a
// temporary would give it up at the end of its statement.
TEST(SingleInstance, SecondHolderIsRefusedUntilTheFirstEnds) {
    {
        const SingleInstance first("test.lock");
        ASSERT_EQ(first.state(), State::Acquired);
        const SingleInstance second("test.lock");
        EXPECT_EQ(second.state(), State::HeldElsewhere);
    }
    // Both objects ended with the block, and neither the holder nor the refused one may leave the
    // name taken.
    const SingleInstance again("test.lock");
    EXPECT_EQ(again.state(), State::Acquired);
}

// The lock travels as an exclusive create: one holder at a time, named to the others; its file is
// gone once it is released; one nobody renewed for the stale time is taken over, and a holder
// renews its own.
TEST(FileLock, OneHolderNamedNoFileLeftAndOnlyAStaleOneTakenOver) {
    testing::TempFolder temp;
    const std::string path = temp.Folder() + "list.lock";
    {
        const FileLock first(path, 0, 60000);
        ASSERT_TRUE(first.held());
        EXPECT_TRUE(std::filesystem::exists(path));
        const FileLock second(path, 100, 60000);
        EXPECT_FALSE(second.held());
        EXPECT_TRUE(second.busy());
        EXPECT_NE(second.holder().find(", process "), std::string::npos) << second.holder();
    }
    EXPECT_FALSE(std::filesystem::exists(path)) << "a lock file left in the folder";

    // A holder that ended without letting go: its file stays, renewed no more.
    temp.MakeFile("list.lock", "gone, process 1, since yesterday\n");
    std::filesystem::last_write_time(
        path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    {
        const FileLock taker(path, 100, 30000);
        EXPECT_TRUE(taker.held()) << "a stale lock was not taken over";
    }
    {
        const FileLock holding(path, 0, 300);  // stale after 300 ms unless renewed
        ASSERT_TRUE(holding.held());
        std::this_thread::sleep_for(std::chrono::milliseconds(900));
        const FileLock other(path, 0, 300);
        EXPECT_FALSE(other.held()) << "a lock still held was taken for stale";
    }
    // One of a process of this computer that has ended is left over, however fresh.
    {
        const FileLock mine(path, 0, 60000);
        ASSERT_TRUE(mine.held());
        std::string text;
        {
            std::ifstream in(path);
            std::getline(in, text);
        }
        const std::string ended = text.substr(0, text.find(", process ")) + ", process 999999999";
        std::filesystem::remove(path);
        temp.MakeFile("list.lock", ended + ", since now\n");
        const FileLock other(path, 0, 60000);
        EXPECT_TRUE(other.held()) << "a lock of an ended process of this computer stood";
    }
    // One this process left behind while it holds none there (its release failed: the share was
    // gone for a moment) is its own to take.
    {
        std::string text;
        {
            const FileLock mine(path, 0, 60000);
            std::ifstream in(path);
            std::getline(in, text);
        }
        temp.MakeFile("list.lock", text + "\n");
        const FileLock again(path, 0, 60000);
        EXPECT_TRUE(again.held()) << "a lock this process left behind stood";
    }
    // A folder that takes no lock file: nobody holds it, and nobody is waited for.
    const FileLock none(temp.Folder() + "missing/list.lock", 1000, 30000);
    EXPECT_FALSE(none.held());
    EXPECT_FALSE(none.busy());
}

// Several takers of one stale lock at once (computers that all found it old): one holds it at a
// time, each holder's lock is its own while it holds it, and no lock or file of the takers' stays.
TEST(FileLock, TakersOfAStaleLockAtOnceHoldItOneAtATime) {
    testing::TempFolder temp;
    const std::string path = temp.Folder() + "list.lock";
    for (int round = 0; round < 20; ++round) {
        temp.MakeFile("list.lock", "gone, process 1, since yesterday\n");
        std::filesystem::last_write_time(
            path, std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
        std::atomic<int> holding = 0, most = 0, held = 0, lost = 0;
        std::vector<std::thread> takers;
        for (int t = 0; t < 4; ++t) {
            takers.emplace_back([&] {
                const FileLock lock(path, 5000, 30000);
                if (!lock.held())
                    return;
                ++held;
                most = std::max(most.load(), ++holding);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                lost += lock.Kept() ? 0 : 1;
                --holding;
            });
        }
        for (std::thread& taker : takers)
            taker.join();
        EXPECT_EQ(held, 4) << "round " << round;
        EXPECT_EQ(most, 1) << "two held the lock at once, round " << round;
        EXPECT_EQ(lost, 0) << "round " << round;
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::directory_iterator(temp.path()))
            left.push_back(entry.path().filename().string());
        EXPECT_TRUE(left.empty()) << left.front();
    }
}

// A lock is stale by the clock of the folder that holds it: a fresh lock of another computer
// stands, and an old one goes, whatever this computer's clock says (the suite runs again under a
// clock a minute ahead). A lock taken over while held is no longer its holder's, and its release
// leaves the new holder's lock alone.
TEST(FileLock, AgeIsTheFoldersOwnAndATakenLockIsKnownLost) {
    testing::TempFolder temp;
    const std::string path = temp.Folder() + "list.lock";
    temp.MakeFile("list.lock", "desk, process 1, since now\nkey 1\n");
    {
        const FileLock fresh(path, 300, 30000);
        EXPECT_FALSE(fresh.held()) << "a fresh lock of another computer was taken for stale";
        EXPECT_EQ(fresh.holder(), "desk, process 1, since now");
    }
    // An hour before the folder's now (set through this computer's clock, which may be ahead).
    std::filesystem::last_write_time(
        path, std::filesystem::last_write_time(temp.MakeFile("now")) - std::chrono::hours(1));
    std::filesystem::remove(temp.Folder() + "now");
    {
        const FileLock mine(path, 300, 30000);
        ASSERT_TRUE(mine.held()) << "an old lock stood";
        EXPECT_TRUE(mine.Kept());
        // Another computer took it for stale (its clock, a stall of this one) and holds it now.
        std::filesystem::remove(path);
        temp.MakeFile("list.lock", "laptop, process 2, since now\nkey 2\n");
        EXPECT_FALSE(mine.Kept());
    }
    EXPECT_EQ(testing::Slurp(path).size(),
              std::string("laptop, process 2, since now\nkey 2\n").size())
        << "a release removed another's lock";
}

// A file named as a device, as Linux makes them: on Windows only the \\?\ form reaches it, and
// every call reaches the file, never the device.
TEST(Files, AFileNamedAsADeviceIsThatFile) {
    testing::TempFolder temp;
    for (const char* name : {"CON.jpg", "aux.png", "nul.jpg", "COM1.jpg", "lpt9.jpg"}) {
        const std::string path = temp.Folder() + name;
        ASSERT_EQ(lock_file::CreateExclusive(path, "picture"), lock_file::Made::Created) << name;
        EXPECT_TRUE(PathExists(path)) << name;
        EXPECT_TRUE(OpensAsFile(path)) << name;
        EXPECT_EQ(lock_file::Read(path), "picture") << name;
        EXPECT_EQ(StampOf(path).size, 7u) << name;
        const std::string moved = temp.Folder() + "moved-" + name;
        ASSERT_TRUE(MoveNewFile(path, moved)) << name;
        EXPECT_FALSE(PathExists(path)) << name;
        ASSERT_TRUE(CopyNewFile(moved, path)) << name;
        EXPECT_EQ(lock_file::Read(path), "picture") << name;
        RemoveFile(path);
        EXPECT_FALSE(PathExists(path)) << name;
    }
}

TEST(UserTempFolder, IsAFolderEndingWithTheSeparator) {
    const auto folder = UserTempFolder();
    ASSERT_TRUE(folder);
    // Callers can append a file name directly.
    EXPECT_EQ(folder->back(), kPathSeparator);
    EXPECT_TRUE(std::filesystem::is_directory(*folder));
}

TEST(AtomicFileWriter, WriteAtLeavesTheNextWriteWhereItWasAndCommitReplacesTheTarget) {
    testing::TempFolder temp;
    // The old content is 2 bytes and the new one 5, so the stamps differ by size even if both
    // writes fall within one tick of the file clock.
    const std::string target = testing::Spit(temp.Folder() + "t.dat", {9, 9});
    const FileStamp before = StampOf(target);
    {
        AtomicFileWriter writer(target);
        const std::uint8_t head[] = {0, 0}, body[] = {3, 4}, filled[] = {1, 2}, tail[] = {5};
        writer.Write(head, 2);
        writer.Write(body, 2);
        // Fills in the two placeholder bytes at the start. The tail must then land at offset 4,
        // giving 1 2 3 4 5. Had the write position moved too, the 5 would overwrite the 3.
        writer.WriteAt(0, filled, 2);
        writer.Write(tail, 1);
        ASSERT_TRUE(writer.Commit()) << writer.error();
        EXPECT_EQ(writer.stamp(), StampOf(target));
    }
    EXPECT_EQ(testing::Slurp(target), (Bytes{1, 2, 3, 4, 5}));
    EXPECT_NE(StampOf(target), before);
    // The target is the only entry, so the commit left no working file beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()), {}), 1);

    {
        AtomicFileWriter dropped(target);  // never committed: the target stays, no file is left
        const std::uint8_t junk[] = {7};
        dropped.Write(junk, 1);
    }
    EXPECT_EQ(testing::Slurp(target), (Bytes{1, 2, 3, 4, 5}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()), {}), 1);

    // The parent folder does not exist. The constructor reports this through ok() and error()
    // instead of throwing, and a later Commit must fail as well.
    AtomicFileWriter nowhere(temp.Folder() + "gone" + kPathSeparator + "t.dat");
    EXPECT_FALSE(nowhere.ok());
    EXPECT_FALSE(nowhere.Commit());
    EXPECT_FALSE(nowhere.error().empty());
}

// What keeps a replacement out past every retry: on Windows another's handle without the right to
// delete, as a share has while another computer reads the file; on Linux the target made a mount
// point (root only), which the kernel will not rename over either.
class ReplacementRefused {
  public:
    explicit ReplacementRefused(const std::string& target) {
#ifdef _WIN32
        handle_ = ::CreateFileW(std::filesystem::path(target).wstring().c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
        held_ = handle_ != INVALID_HANDLE_VALUE;
#else
        target_ = target;
        held_ = ::geteuid() == 0 &&
                ::mount(target.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) == 0;
#endif
    }
    ~ReplacementRefused() {
#ifdef _WIN32
        if (held_)
            ::CloseHandle(handle_);
#else
        if (held_)
            ::umount2(target_.c_str(), MNT_DETACH);
#endif
    }
    ReplacementRefused(const ReplacementRefused&) = delete;
    ReplacementRefused& operator=(const ReplacementRefused&) = delete;
    bool held() const {
        return held_;
    }

  private:
#ifdef _WIN32
    HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
    std::string target_;
#endif
    bool held_ = false;
};

// A replacement refused past every retry leaves the target as it was, and the complete new file
// can be kept under another name instead, nothing else left behind.
TEST(AtomicFileWriter, AReplacementRefusedIsKeptAsideWholeAndTheTargetStays) {
    testing::TempFolder temp;
    const std::string target = testing::Spit(temp.Folder() + "t.dat", {9, 9});
    const std::string aside = testing::Spit(temp.Folder() + "t.dat.pending", {8});
    {
        const ReplacementRefused refusal(target);
        if (!refusal.held())
            GTEST_SKIP() << "nothing here keeps a replacement out (on Linux: root only)";
        AtomicFileWriter writer(target);
        const std::uint8_t bytes[] = {1, 2, 3};
        writer.Write(bytes, 3);
        EXPECT_FALSE(writer.Commit());
        EXPECT_TRUE(writer.refused()) << writer.error();
        EXPECT_TRUE(writer.KeepAs(aside));
    }
    EXPECT_EQ(testing::Slurp(target), (Bytes{9, 9}));
    EXPECT_EQ(testing::Slurp(aside), (Bytes{1, 2, 3}));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(temp.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"t.dat", "t.dat.pending"}));

    AtomicFileWriter failed(temp.Folder() + "gone" + kPathSeparator + "t.dat");
    EXPECT_FALSE(failed.Commit());
    EXPECT_FALSE(failed.refused()) << "a missing folder is no refusal";
    EXPECT_FALSE(failed.KeepAs(aside));
}

TEST(FileSeams, ReadStampCopyMoveAndIdentity) {
    testing::TempFolder temp;
    const std::string a = testing::Spit(temp.Folder() + "a.jpg", {1, 2, 3});
    const std::string b = testing::Spit(temp.Folder() + "b.jpg", {4});

    std::string why;
    const auto bytes = ReadFileBytes(a, &why);
    ASSERT_TRUE(bytes) << why;
    EXPECT_EQ(Bytes(bytes->Bytes().begin(), bytes->Bytes().end()), (Bytes{1, 2, 3}));
    EXPECT_FALSE(ReadFileBytes(temp.Folder() + "missing", &why));
    EXPECT_FALSE(why.empty());
    // A folder is refused with a cause of its own, not as a missing file.
    EXPECT_FALSE(ReadFileBytes(temp.path().string(), &why));
    EXPECT_EQ(why, "not a regular file");

    EXPECT_TRUE(StampOf(a).exists);
    EXPECT_EQ(StampOf(a).size, 3u);
    EXPECT_FALSE(StampOf(temp.Folder() + "missing").exists);

    // Copy and move refuse an existing destination and leave both files as they were.
    EXPECT_FALSE(CopyNewFile(a, b));
    // The destination keeps its single byte 4. The source must survive too, since it is copied to
    // c.jpg next.
    EXPECT_FALSE(MoveNewFile(a, b));
    EXPECT_EQ(testing::Slurp(b), Bytes{4});
    const std::string c = temp.Folder() + "c.jpg";
    ASSERT_TRUE(CopyNewFile(a, c));
    EXPECT_EQ(testing::Slurp(c), (Bytes{1, 2, 3}));
    ASSERT_TRUE(CreateFolder(temp.Folder() + "sub"));
    // Creating a folder that already exists counts as a failure.
    EXPECT_FALSE(CreateFolder(temp.Folder() + "sub"));
    const std::string moved = temp.Folder() + "sub" + kPathSeparator + "a.jpg";
    // From here on the first file exists only under its new path.
    ASSERT_TRUE(MoveNewFile(a, moved));
    EXPECT_FALSE(PathExists(a));
    EXPECT_TRUE(OpensAsFile(moved));
    EXPECT_FALSE(OpensAsFile(temp.Folder() + "sub"));

    // One file or folder, however it is spelt.
    EXPECT_TRUE(
        SameFile(moved, temp.Folder() + "sub" + kPathSeparator + "." + kPathSeparator + "a.jpg"));
    // The two files hold the same bytes, one being a copy of the other, so SameFile has to compare
    // identity and not content.
    EXPECT_FALSE(SameFile(moved, c));
    EXPECT_FALSE(SameFile(moved, temp.Folder() + "missing"));
    FolderReader one, two;
    ASSERT_TRUE(one.Open(temp.Folder() + "sub"));
    // The same folder spelt with an extra dot and a trailing separator must give the same Id.
    ASSERT_TRUE(two.Open(temp.Folder() + "sub" + kPathSeparator + "." + kPathSeparator));
    EXPECT_EQ(one.Id(), two.Id());
    FolderReader root;
    ASSERT_TRUE(root.Open(temp.Folder()));
    EXPECT_NE(root.Id(), one.Id());
    EXPECT_FALSE(FolderReader().Open(temp.Folder() + "missing"));
    EXPECT_FALSE(FolderReader().Open(c)) << "a file is no folder";

    RemoveFile(c);
    EXPECT_FALSE(PathExists(c));
    // The running test program serves as a file that is sure to exist.
    EXPECT_TRUE(OpensAsFile(ExecutablePath()));
}

TEST(FolderReader, GivesEveryEntryButTheDotsWithItsKind) {
    testing::TempFolder temp;
    temp.MakeFile("x.jpg");
    // The nested file gives the reader a folder to report. Its own name must not turn up, because
    // only direct entries are listed.
    temp.MakeFile("sub/y.jpg");
    FolderReader reader;
    ASSERT_TRUE(reader.Open(temp.Folder()));
    std::vector<std::string> seen;
    const char* name;
    EntryKind kind;
    while (reader.Next(name, kind))
        seen.push_back(std::string(name) + (kind == EntryKind::Folder ? "/" : ""));
    // The system promises no order for the entries of a folder, so they are sorted before the
    // comparison.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, (std::vector<std::string>{"sub/", "x.jpg"}));
    EXPECT_FALSE(reader.Next(name, kind)) << "stays at the end";
}

}  // namespace
}  // namespace korvane::platform
