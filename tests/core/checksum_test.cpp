/*
 * Checks the checksum of a file, which combines its length with a few of its 32-bit words by
 * exclusive or. The expected values are built by a small word reader of the test's own, so they
 * don't depend on the code under test. The checksum can be taken from bytes in memory or from a
 * path.
 */
#include "core/checksum.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/temp_folder.h"

namespace korvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The lowest byte comes first: 0x11, 0x22, 0x33, 0x44 give 0x44332211. Of six bytes the second
// word has just 0x55 and 0x66 and is 0x6655.
std::uint32_t Word(const Bytes& b, std::size_t i) {  // 1-based, zero-padded
    std::uint32_t w = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        if ((i - 1) * 4 + k < b.size())
            w |= std::uint32_t{b[(i - 1) * 4 + k]} << (8 * k);
    }
    return w;
}

TEST(FileChecksum, LengthTable) {
    Bytes b;
    for (int i = 0; i < 16; ++i)
        b.push_back(static_cast<std::uint8_t>(0x11 * (i + 1)));
    // Takes a prefix of one buffer, so non-zero bytes follow directly behind a short one: padding
    // has to come from the length, not from memory.
    auto of = [&b](std::size_t n) { return FileChecksum(std::span(b.data(), n)); };
    struct Row {
        std::size_t length;
        std::uint32_t expected;
    };
    // n = length / 4 rounded half to even: 5 -> 1 word, 6 -> 2, 7 -> 2, 10 -> 2, 14 -> 4.
    const Row rows[] = {
        {0, 0},
        {3, 3},
        {4, 4 ^ Word(b, 1)},
        {5, 5 ^ Word(Bytes(b.begin(), b.begin() + 5), 1)},
        {6, 6 ^ Word(Bytes(b.begin(), b.begin() + 6), 2)},
        {7, 7 ^ Word(Bytes(b.begin(), b.begin() + 7), 2)},
        {8, 8 ^ Word(b, 2)},
        {10, 10 ^ Word(Bytes(b.begin(), b.begin() + 10), 2)},
        {12, 12 ^ Word(b, 2) ^ Word(b, 3)},
        {14, 14 ^ Word(b, 2) ^ Word(Bytes(b.begin(), b.begin() + 14), 4)},
    };
    // The checksum is signed, the table is not, hence the cast.
    for (const Row& row : rows)
        EXPECT_EQ(static_cast<std::uint32_t>(of(row.length)), row.expected) << row.length;

    // Of an 8-byte file only the second word counts.
    Bytes eight(b.begin(), b.begin() + 8);
    const std::int32_t before = FileChecksum(eight);
    // Byte 1 lies in the first word, byte 5 below in the second.
    eight[1] ^= 0xFF;
    EXPECT_EQ(FileChecksum(eight), before);
    eight[5] ^= 0xFF;
    EXPECT_NE(FileChecksum(eight), before);
}

TEST(FileChecksum, OfAFileAndOfNoFile) {
    testing::TempFolder temp;
    const std::string path = temp.MakeFile("x.bin", "abc");
    EXPECT_EQ(FileChecksum(path), 3);
    // A missing file throws, as any number returned could pass for a checksum.
    EXPECT_THROW(FileChecksum(temp.Folder() + "missing"), std::runtime_error);
}

}  // namespace
}  // namespace korvane
