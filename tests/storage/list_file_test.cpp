/*
 * Checks how a picture list is stored on disk and read back, down to single bytes, and how a
 * session's start-up chooses between the stored list and a folder walk. The file is a four-byte
 * length field followed by a Huffman container, which packs two counts and 258-byte records. Round
 * trips go through WriteListFile and ReadListFile, while damaged or foreign files are built by
 * hand from BlockOf and FileOfBlock and then written with Spit. The last test works one level up,
 * where ListFileStore and Session objects share a folder, so its steps depend on the files left by
 * earlier ones.
 */
#include "storage/list_file.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>  // the ANSI code page an older Windows list was written in
#else
#include <sys/resource.h>
#endif

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/paths.h"
#include "storage/huffman.h"
#include "support/file_bytes.h"
#include "support/native_path.h"
#include "support/peak_memory.h"
#include "support/temp_folder.h"

namespace korvane {
namespace {

using testing::Bytes;
using testing::Slurp;
using testing::Spit;

// Copies the value in the machine's own byte order and checks no bounds, so b must already hold at
// + 4 bytes.
void Put32(Bytes& b, std::size_t at, std::int32_t v) {
    std::memcpy(b.data() + at, &v, 4);
}

// A list file around any block: length field, then the container.
Bytes FileOfBlock(Bytes block) {
    // EncodeByte replaces the block with its container in place, which is why the parameter is
    // taken by value and why the size is read again below.
    clsHuffman().EncodeByte(block, static_cast<std::int32_t>(block.size()));
    Bytes file(4 + block.size());
    // The field holds the container's size less one: a 100-byte container gives 99 in a file of
    // 104 bytes.
    Put32(file, 0, static_cast<std::int32_t>(block.size()) - 1);
    std::copy(block.begin(), block.end(), file.begin() + 4);
    return file;
}

// Builds the unpacked block: count at 0, unshown at 4, then records of a 256-byte name, a shown
// byte and a removed byte. The stated count and the real number of records are separate, so that a
// test can make them disagree.
Bytes BlockOf(std::int32_t count, std::int32_t unshown, std::int32_t records) {
    Bytes block(8 + 258 * static_cast<std::size_t>(records), 0);
    Put32(block, 0, count);
    Put32(block, 4, unshown);
    for (std::int32_t i = 0; i < records; ++i)
        block[8 + 258 * static_cast<std::size_t>(i)] = 'a';
    return block;
}

PictureList SampleList() {
    PictureList list;
    list.Append("a.jpg", 1, 0);
    list.Append(testing::Native("sub/b.png"), 0, 1);
    list.Append(testing::Native("sub/%odd \xC3\xA9\x01.gif"), 1, 1);
    list.Append(std::string(256, 'L'));  // fills the field without a terminator
    list.Append("c.bmp", 2, 0);          // a stored byte that is neither 0 nor 1 is kept
    list.SetUnshownCount(-7);            // taken as stored, unchecked
    return list;
}

// Entries are numbered from 1. A failed ASSERT_EQ leaves only this helper, which still keeps the
// loop from asking b for entries it lacks. LiveCount is not compared, because loading leaves it at
// 0.
void ExpectSame(const PictureList& a, const PictureList& b) {
    ASSERT_EQ(a.EntryCount(), b.EntryCount());
    EXPECT_EQ(a.UnshownCount(), b.UnshownCount());
    for (std::int32_t i = 1; i <= a.EntryCount(); ++i) {
        EXPECT_EQ(a.RelativePath(i), b.RelativePath(i)) << i;
        EXPECT_EQ(a.Shown(i), b.Shown(i)) << i;
        EXPECT_EQ(a.Removed(i), b.Removed(i)) << i;
    }
}

TEST(ListFile, SaveThenLoadGivesEveryEntryBack) {
    testing::TempFolder temp;
    const std::string path = temp.Folder() + "_random.dat";
    const PictureList saved = SampleList();
    ASSERT_TRUE(WriteListFile(path, saved).ok());
    PictureList loaded;
    EXPECT_EQ(ReadListFile(path, loaded).refusal, std::nullopt);
    ExpectSame(saved, loaded);
    EXPECT_EQ(loaded.LiveCount(), 0) << "recounted by the caller";
}

// On every system the file holds '/' between folders: one list serves Linux and Windows alike.
TEST(ListFile, LayoutOfATwoEntryList) {
    testing::TempFolder temp;
    const std::string path = temp.Folder() + "_random.dat";
    PictureList list;
    list.Append("x.jpg", 1, 0);
    list.Append(testing::Native("d/y.jpg"), 0, 1);
    list.SetUnshownCount(1);
    ASSERT_TRUE(WriteListFile(path, list).ok());
    Bytes file = Slurp(path);
    std::int32_t h;
    std::memcpy(&h, file.data(), 4);
    // The four bytes of the field plus a container of h + 1 bytes make h + 5.
    EXPECT_EQ(static_cast<std::int64_t>(file.size()), std::int64_t{h} + 5);
    Bytes block(file.begin() + 4, file.end());
    clsHuffman().DecodeByte(block, static_cast<std::int32_t>(block.size()));
    // Two counts of four bytes and two records of 258: 8 + 516 = 524.
    ASSERT_EQ(block.size(), 524u);
    Bytes expected(524, 0);
    Put32(expected, 0, 2);
    Put32(expected, 4, 1);
    std::memcpy(expected.data() + 8, "x.jpg", 5);
    // The shown byte follows the 256-byte name, so the first record's is at 264. The second
    // record's removed byte, set below, is the block's last, at 523.
    expected[8 + 256] = 1;
    std::memcpy(expected.data() + 8 + 258, "d/y.jpg", 7);
    expected[8 + 258 + 257] = 1;
    EXPECT_EQ(block, expected);
}

// What the other system wrote reads in this one's spelling, marks and all. A list of an older
// Windows build holds '\' and the ANSI code page; on Linux a backslash is a character of a name,
// and a name is its bytes, whatever they are.
TEST(ListFile, EntriesOfEitherSystemReadInThisOnesSpelling) {
    testing::TempFolder temp;
    const std::string path = temp.Folder() + "_random.dat";
    // The third name holds a lone E9 byte, which is not valid UTF-8, while the fourth is valid
    // UTF-8. On Windows only the third may go through the ANSI code page.
    const std::vector<std::string> stored = {"d/y.jpg", "d\\z.jpg", "caf\xE9.jpg",
                                             "\xD0\xA4\xD0\xBE/\xF0\x9F\x90\xB1.jpg"};
    Bytes block = BlockOf(4, 2, 4);
    for (std::size_t i = 0; i < stored.size(); ++i) {
        std::uint8_t* record = block.data() + 8 + 258 * i;
        std::fill(record, record + 256, 0);
        std::memcpy(record, stored[i].data(), stored[i].size());
        // Records count from 0 here and entries from 1 below: entries 2 and 4 are shown, and only
        // entry 4 is removed.
        record[256] = i % 2;
        record[257] = i == 3;
    }
    Spit(path, FileOfBlock(block));
    PictureList list;
    ASSERT_EQ(ReadListFile(path, list).refusal, std::nullopt);
    ASSERT_EQ(list.EntryCount(), 4);
#ifdef _WIN32
    EXPECT_EQ(list.RelativePath(1), "d\\y.jpg");
    EXPECT_EQ(list.RelativePath(2), "d\\z.jpg");
    if (::GetACP() == 1252)
        EXPECT_EQ(list.RelativePath(3), "caf\xC3\xA9.jpg") << "read in the ANSI code page";
    else
        EXPECT_NE(list.RelativePath(3), stored[2]) << "read in the ANSI code page";
    EXPECT_EQ(list.RelativePath(4), "\xD0\xA4\xD0\xBE\\\xF0\x9F\x90\xB1.jpg");
#else
    for (std::int32_t i = 1; i <= 4; ++i)
        EXPECT_EQ(list.RelativePath(i), stored[static_cast<std::size_t>(i - 1)]);
#endif
    for (std::int32_t i = 1; i <= 4; ++i) {
        EXPECT_EQ(list.Shown(i), (i - 1) % 2) << i;
        EXPECT_EQ(list.Removed(i), i == 4) << i;
    }
    // Written again, the separators are '/' (and a Linux name's backslash stays its own).
    ASSERT_TRUE(WriteListFile(path, list).ok());
    PictureList again;
    ASSERT_EQ(ReadListFile(path, again).refusal, std::nullopt);
    ExpectSame(list, again);
    Bytes file = Slurp(path);
    Bytes written(file.begin() + 4, file.end());
    clsHuffman().DecodeByte(written, static_cast<std::int32_t>(written.size()));
    // Eight bytes are compared for a name of seven, so the zero that ends the name is checked too.
    EXPECT_EQ(std::memcmp(written.data() + 8, "d/y.jpg", 8), 0);
#ifdef _WIN32
    EXPECT_EQ(std::memcmp(written.data() + 8 + 258, "d/z.jpg", 8), 0);
#else
    EXPECT_EQ(std::memcmp(written.data() + 8 + 258, "d\\z.jpg", 8), 0);
#endif
}

TEST(ListFile, DamagedFilesAreRefused) {
    testing::TempFolder temp;
    const Bytes good = FileOfBlock(BlockOf(2, 2, 2));
    // Changes only the length field, so that it no longer agrees with the file's real size.
    auto withLength = [&good](std::int32_t delta) {
        Bytes f = good;
        std::int32_t h;
        std::memcpy(&h, f.data(), 4);
        Put32(f, 0, h + delta);
        return f;
    };
    Bytes flippedSum = good;
    flippedSum[4 + 4] ^= 0x10;  // the container's checksum byte
    Bytes wrongId = good;
    // The third byte of the identification turns HE3 into HE1.
    wrongId[4 + 2] = '1';
    // A count of a billion entries in a small block must not allocate room for them.
    Bytes huge = BlockOf(1'000'000'000, 0, 2);

    struct Row {
        std::string what;
        Bytes file;
    };
    // The rows fail at different depths: the length field, the container's identification or
    // checksum, then the unpacked counts. For example, a count of 3 needs 8 + 3 * 258 = 782 bytes,
    // but two records give only 524.
    const Row rows[] = {
        {"empty file", {}},
        {"four bytes only", {1, 2, 3, 4}},
        {"length field one more", withLength(1)},
        {"length field one less", withLength(-1)},
        {"unknown identification", wrongId},
        {"checksum mismatch", flippedSum},
        {"block of one byte", FileOfBlock({7})},
        {"entry count 0", FileOfBlock(BlockOf(0, 0, 1))},
        {"negative entry count", FileOfBlock(BlockOf(-3, 0, 1))},
        {"block shorter than its count", FileOfBlock(BlockOf(3, 0, 2))},
        {"block without whole counts", FileOfBlock({1, 0, 0, 0, 0})},
        {"huge entry count", FileOfBlock(huge)},
    };
    const std::string path = temp.Folder() + "_random.dat";
    for (const Row& row : rows) {
        Spit(path, row.file);
        PictureList list;
        // An entry is put in first, so the count of 0 below shows that a refused file also clears
        // what the list held.
        list.Append("left over");
        const auto before = testing::PeakMemoryKiB();
        const auto reason = ReadListFile(path, list).refusal;
        EXPECT_TRUE(reason.has_value()) << row.what;
        EXPECT_EQ(list.EntryCount(), 0) << row.what;
        // Room for a billion records of 258 bytes would go far past these 64 MiB.
        EXPECT_LT(testing::PeakMemoryKiB() - before, 64 * 1024) << row.what;
    }
    PictureList list;
    EXPECT_FALSE(ReadListFile(temp.Folder() + "missing.dat", list).ok());

    // A block longer than its count needs is read as far as the count goes.
    Spit(path, FileOfBlock(BlockOf(1, 1, 2)));
    // The count of 1 needs 266 of the block's 524 bytes; the second record is ignored.
    EXPECT_EQ(ReadListFile(path, list).refusal, std::nullopt);
    EXPECT_EQ(list.EntryCount(), 1);
}

// A file with an entry count of 0 is refused on reading, so an empty list is saved as no file at
// all, and that counts as success.
TEST(ListFile, EmptyListRemovesTheFile) {
    testing::TempFolder temp;
    const std::string path = temp.MakeFile("_random.dat", "old");
    EXPECT_TRUE(WriteListFile(path, PictureList()).ok());
    EXPECT_FALSE(std::filesystem::exists(path));
}

#ifndef _WIN32
// Makes every write past a few kilobytes fail, even for root, for the life of the object.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error
        // instead, so this must come before the limit is lowered.
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        // Only the soft limit is lowered; the hard one stays, so the destructor can raise it again
        // without special rights.
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit goes back first, while the signal is still ignored. Both settings belong to the
    // whole process, so other file writes in the object's scope are limited too.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }

  private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

TEST(ListFile, SaveThatFailsHalfwayLeavesTheOldFile) {
    testing::TempFolder temp;
    const std::string path = temp.Folder() + "_random.dat";
    ASSERT_TRUE(WriteListFile(path, SampleList()).ok());
    const Bytes before = Slurp(path);

    // The block takes 8 + 20000 * 258 = 5160008 bytes. Even at one bit per byte, the least a
    // Huffman code can use, that is about 645 KB, well past the limit of 4096.
    PictureList big;
    for (int i = 0; i < 20000; ++i)
        big.Append("folder/" + std::to_string(i * 7919) + ".jpg");
    {
        FileSizeLimit limit(4096);
        const ListSave save = WriteListFile(path, big);
        EXPECT_FALSE(save.ok());
        EXPECT_EQ(save.failure, "File too large");
    }
    EXPECT_EQ(Slurp(path), before);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()), {}), 1)
        << "no temporary file left";
}
#endif

TEST(ListFileStore, StartUpRebuildsThenLoadsAndNeverWalksTheProgramFolder) {
    testing::TempFolder temp;
    temp.MakeFile("a.jpg");
    temp.MakeFile("sub/b.png");
    int windows = 0;
    // The store asks for a progress object when it walks a folder, so the counter tells how many
    // walks took place.
    ListFileStore store([&windows] {
        ++windows;
        return std::make_unique<QuietProgress>();
    });

    Session first;
    InitPaths(first, temp.path().string(), store);
    EXPECT_EQ(first.List.EntryCount(), 2);
    EXPECT_EQ(windows, 1);
    ASSERT_TRUE(std::filesystem::exists(first.ListFilePath)) << "a rebuilt list is saved";

    first.List.ResetLap();
    // A fresh walk gives flags of 0, so this mark shows later whether a list came from the file or
    // from a rebuild.
    first.List.MarkShown(2);
    store.SaveList(first);
    Session second;
    // The comma expression sets the root folder before LoadList receives the session. Passing true
    // lets the file be used; false, further down, ignores it.
    EXPECT_EQ(store.LoadList((SetRootFolder(second, temp.path().string()), second), true),
              ListSource::File);
    EXPECT_EQ(windows, 1) << "no walk when the file is sound";
    ExpectSame(first.List, second.List);

    // Ignoring the file rebuilds: every entry comes back with both flags 0.
    EXPECT_EQ(store.LoadList(second, false), ListSource::Built);
    EXPECT_EQ(second.List.Shown(2), 0);

    // The program's own folder: a list file there is used, but it is never walked.
    Session program;
    InitPaths(program, "", store);
    EXPECT_EQ(program.RootFolder, ProgramFolder());
    EXPECT_EQ(program.List.EntryCount(), 0);
    // The two walks are the first start-up and the forced rebuild; the program's folder added
    // none.
    EXPECT_EQ(windows, 2);
    EXPECT_FALSE(std::filesystem::exists(program.ListFilePath));
}

}  // namespace
}  // namespace korvane
