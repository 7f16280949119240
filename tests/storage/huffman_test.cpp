#include "storage/huffman.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/list_block.h"
#include "support/peak_memory.h"

namespace korvane {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Of(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

Bytes Encode(Bytes data) {
    clsHuffman().EncodeByte(data, static_cast<std::int32_t>(data.size()));
    return data;
}

Bytes Decode(Bytes data) {
    clsHuffman().DecodeByte(data, static_cast<std::int32_t>(data.size()));
    return data;
}

// The streaming forms, fed and drained in uneven chunks.
Bytes EncodeInChunks(const Bytes& data, std::size_t chunk) {
    Bytes out;
    clsHuffman::EncodeStream(
        [&](const ByteSink& sink) {
            for (std::size_t i = 0; i < data.size(); i += chunk) {
                sink(data.data() + i, std::min(chunk, data.size() - i));
            }
        },
        [&](const std::uint8_t* p, std::size_t n) { out.insert(out.end(), p, p + n); });
    return out;
}

Bytes DecodeStreamed(const Bytes& container) {
    Bytes out;
    clsHuffman::DecodeStream(
        container, [&](const std::uint8_t* p, std::size_t n) { out.insert(out.end(), p, p + n); });
    return out;
}

// The container read through a source that hands it out piece by piece.
Bytes DecodeFromSource(const Bytes& container, std::size_t piece) {
    Bytes out;
    std::size_t at = 0;
    clsHuffman::DecodeStream(
        container.size(),
        [&](std::uint8_t* data, std::size_t room) {
            const std::size_t n = std::min({room, piece, container.size() - at});
            std::copy_n(container.begin() + static_cast<std::ptrdiff_t>(at), n, data);
            at += n;
            return n;
        },
        [&](const std::uint8_t* p, std::size_t n) { out.insert(out.end(), p, p + n); });
    return out;
}

TEST(Huffman, WorkedExamplesComeOutByteForByte) {
    struct Row {
        Bytes input, container;
    };
    const Row rows[] = {
        {Of("abc"),
         {0x48, 0x45, 0x33, 0x0D, 0x60, 0x03, 0x00, 0x00, 0x00, 0x03, 0x00, 0x61, 0x02, 0x62, 0x02,
          0x63, 0x01, 0x0D, 0x0D}},
        {Of("aaaaabbbcccc"), {0x48, 0x45, 0x33, 0x0D, 0x03, 0x0C, 0x00, 0x00, 0x00, 0x03, 0x00,
                              0x61, 0x01, 0x62, 0x02, 0x63, 0x02, 0x0E, 0xE0, 0xAF, 0x02}},
        {Of("ab"),
         {0x48, 0x45, 0x33, 0x0D, 0x03, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x61, 0x01, 0x62, 0x01,
          0x02, 0x02}},
        {{}, {0x48, 0x45, 0x30, 0x0D}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Encode(row.input), row.container);
        EXPECT_EQ(EncodeInChunks(row.input, 1), row.container);
        EXPECT_EQ(Decode(row.container), row.input);
        EXPECT_EQ(DecodeStreamed(row.container), row.input);
    }
    const Bytes same(1000, 'x');
    const Bytes stored = Encode(same);
    ASSERT_EQ(stored.size(), 1004u);
    EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 4), (Bytes{0x48, 0x45, 0x30, 0x0D}));
    EXPECT_EQ(Decode(stored), same);
}

TEST(Huffman, RoundTripsAssortedShapes) {
    std::mt19937 rng(3);
    std::vector<std::pair<std::string, Bytes>> shapes;
    Bytes all;
    for (int i = 0; i < 256 * 3; ++i)
        all.push_back(static_cast<std::uint8_t>(i * 7));
    shapes.emplace_back("all 256 values", all);
    shapes.emplace_back("one value", Bytes(77, 0));
    shapes.emplace_back("two values", Of("abababbbbbbaaaaab"));
    shapes.emplace_back("ties", Of("aabbccddeeffgghh"));
    // Fibonacci weights give the deepest trees the counts allow: codes of 20 bits and more.
    Bytes skewed;
    for (std::uint32_t v = 0, a = 1, b = 1; v < 24; ++v, b = a + b, a = b - a) {
        skewed.insert(skewed.end(), a, static_cast<std::uint8_t>(v));
    }
    std::shuffle(skewed.begin(), skewed.end(), rng);
    shapes.emplace_back("skewed", skewed);
    shapes.emplace_back("list block", testing::ListLikeBlock(300));
    Bytes noise(5000);
    for (auto& b : noise)
        b = static_cast<std::uint8_t>(rng());
    shapes.emplace_back("noise (stored)", noise);

    for (const auto& [name, data] : shapes) {
        const Bytes container = Encode(data);
        EXPECT_EQ(Decode(container), data) << name;
        EXPECT_EQ(DecodeStreamed(container), data) << name;
        for (std::size_t chunk : {1u, 7u, 4096u}) {
            EXPECT_EQ(EncodeInChunks(data, chunk), container) << name << " chunk " << chunk;
        }
    }
    EXPECT_GT(Encode(skewed)[11 + 1], 20) << "the deepest code is long";
}

TEST(Huffman, ByteLenLimitsWhatIsCodedAndRead) {
    Bytes data = Of("abcabcXYZ");
    clsHuffman().EncodeByte(data, 6);  // the tail beyond ByteLen is dropped
    EXPECT_EQ(Decode(data), Of("abcabc"));

    Bytes stored = {0x48, 0x45, 0x30, 0x0D, 'p', 'q'};
    clsHuffman().DecodeByte(stored, 100);  // a stored container is read to the array's end
    EXPECT_EQ(stored, Of("pq"));

    Bytes shortened = Encode(Of("hello, hello, hello"));
    EXPECT_THROW(clsHuffman().DecodeByte(shortened, 3), HuffmanError);
}

TEST(Huffman, ErrorsCarryNumberSourceDescriptionAndLeaveArray) {
    const Bytes good = Encode(Of("the quick brown fox jumps over the lazy dog"));
    Bytes flipped = good;
    flipped[4] ^= 0x40;

    struct Row {
        Bytes container;
        std::string source;
    };
    const std::string id = "HuffmanDecode()";
    const Row rows[] = {
        {{0x48, 0x45, 0x31, 0x0D, 1, 2, 3}, id},  // HE1
        {{0x58, 0x45, 0x33, 0x0D, 0, 0}, id},    {{0x48, 0x45, 0x30}, id}, {{}, id},
        {flipped, "clsHuffman.Decode()"},
    };
    for (const Row& row : rows) {
        Bytes data = row.container;
        try {
            clsHuffman().DecodeByte(data, static_cast<std::int32_t>(data.size()));
            ADD_FAILURE() << "no error";
        } catch (const HuffmanError& e) {
            EXPECT_EQ(e.Number(), static_cast<std::int32_t>(0x80040000u));
            EXPECT_EQ(e.Source(), row.source);
            EXPECT_EQ(e.Description(),
                      row.source == id
                          ? "The data either was not compressed with HE3 or is corrupt "
                            "(identification string not found)"
                          : "The data might be corrupted (checksum did not match expected value)");
        }
        EXPECT_EQ(data, row.container);
    }

    Bytes empty = good;
    empty[5] = empty[6] = empty[7] = empty[8] = 0;  // length 0: returned as it is
    const Bytes before = empty;
    EXPECT_EQ(Decode(empty), before);
}

// Hand-made damage to a container of "abc" (pairs a:2 b:2 c:1, codes 10 11 0, data 0D).
TEST(Huffman, DamagedContainersNeverReadOutsideAndEndAsChosen) {
    const Bytes abc = Encode(Of("abc"));
    enum Outcome { Ok, Identification, Checksum };
    struct Row {
        std::string what;
        Bytes container;
        Outcome outcome;
        Bytes result;
    };
    auto with = [&abc](std::size_t at, std::initializer_list<std::uint8_t> bytes) {
        Bytes c = abc;
        std::size_t i = at;
        for (auto b : bytes)
            c[i++] = b;
        return c;
    };
    auto cut = [&abc](std::size_t n) {
        return Bytes(abc.begin(), abc.begin() + static_cast<long>(n));
    };
    auto withLength = [&](std::uint32_t l) {
        return with(5, {static_cast<std::uint8_t>(l), static_cast<std::uint8_t>(l >> 8),
                        static_cast<std::uint8_t>(l >> 16), static_cast<std::uint8_t>(l >> 24)});
    };
    // 256 pairs of length 255: far more than 512 nodes.
    Bytes deep = {0x48, 0x45, 0x33, 0x0D, 0, 1, 0, 0, 0, 0x00, 0x01};
    for (int v = 0; v < 256; ++v)
        deep.insert(deep.end(), {static_cast<std::uint8_t>(v), 255});
    std::mt19937 rng(9);
    for (int i = 0; i < 256 * 255 / 8 + 4; ++i)
        deep.push_back(static_cast<std::uint8_t>(rng()));

    const Row rows[] = {
        {"header cut short", cut(10), Identification, {}},
        {"pair list past the end", with(9, {0x40, 0x00}), Identification, {}},
        {"code section past the end", cut(17), Identification, {}},
        {"no pairs", with(9, {0x00, 0x00}), Checksum, {}},
        {"negative pair count", with(9, {0xFF, 0xFF}), Checksum, {}},
        {"more than 512 nodes", deep, Checksum, {}},
        {"negative length", withLength(0xFFFFFFF0u), Checksum, {}},
        // Data ending early is cut short and judged by the checksum. The data bits 10 11 0 000
        // give a b c, and the three padding bits c c c: length 7 ends with "abcccc", XOR 03.
        {"data cut short", with(4, {0x03, 7, 0, 0, 0}), Ok, Of("abcccc")},
        // A length far beyond the data gives what the data holds (then padding bits decode as
        // c = 0) and the checksum decides.
        {"huge length", withLength(0x7FFFFFFFu), Checksum, {}},
        // c's length 0: no code for c; its data bit 0 leads nowhere.
        {"zero code length", with(16, {0x00}), Checksum, {}},
        // b listed again with length 1: codes a=10, b=1 (code section bits 1,0,1 from 0D), so the
        // data bits 1,0,1,1,0 read a, b, then the last 0 finds no child.
        {"value listed twice", with(15, {0x62, 0x01}), Checksum, {}},
    };
    for (const Row& row : rows) {
        Bytes data = row.container;
        try {
            clsHuffman().DecodeByte(data, static_cast<std::int32_t>(data.size()));
            EXPECT_EQ(row.outcome, Ok) << row.what;
            EXPECT_EQ(data, row.result) << row.what;
        } catch (const HuffmanError& e) {
            EXPECT_EQ(row.outcome, e.Source() == "HuffmanDecode()" ? Identification : Checksum)
                << row.what << ": " << e.Source();
            EXPECT_EQ(data, row.container) << row.what;
        }
    }
}

TEST(Huffman, ContainersReadInPiecesDecodeAsWhole) {
    // Larger than the decoder's window, so that it moves along the data many times, with codes
    // across every boundary; a stored container; one cut short.
    std::mt19937 rng(7);
    Bytes noise(3 << 20);
    for (auto& b : noise)
        b = static_cast<std::uint8_t>(rng());
    Bytes text;
    while (text.size() < (5u << 20))
        text.push_back(static_cast<std::uint8_t>("etaoin shrdlu"[rng() % 13] + (rng() % 97 == 0)));
    const std::pair<const char*, Bytes> shapes[] = {
        {"list block", testing::ListLikeBlock(60000)}, {"text", text}, {"noise (stored)", noise}};
    for (const auto& [name, data] : shapes) {
        const Bytes container = Encode(data);
        ASSERT_GT(container.size(), 2u << 20) << name;
        for (const std::size_t piece : {std::size_t{7777}, std::size_t{1} << 24})
            EXPECT_EQ(DecodeFromSource(container, piece), data) << name << " piece " << piece;

        const Bytes cut(container.begin(), container.begin() + (2 << 20));
        std::string whole, pieces;
        try {
            Decode(cut);
        } catch (const HuffmanError& e) {
            whole = e.Source();
        }
        try {
            DecodeFromSource(cut, 7777);
        } catch (const HuffmanError& e) {
            pieces = e.Source();
        }
        EXPECT_EQ(pieces, whole) << name << ": the same answer for a cut container";
    }
}

TEST(Huffman, HugeLengthFieldAllocatesOnlyWhatTheDataCanGive) {
    Bytes c = Encode(Of("aaaaabbbcccc"));
    c[5] = c[6] = c[7] = 0xFF;
    c[8] = 0x7F;
    const auto before = testing::PeakMemoryKiB();
    EXPECT_THROW(clsHuffman().DecodeByte(c, static_cast<std::int32_t>(c.size())), HuffmanError);
    EXPECT_LT(testing::PeakMemoryKiB() - before, 64 * 1024) << "kilobytes";
}

// Codes that run through a leaf or end on an inner node decode as the tree walk does: the first
// node with a symbol on the way emits it.
TEST(Huffman, CodeThroughALeafEmitsAtTheFirstSymbol) {
    // a: 1 bit "0"; b: 2 bits "01" (through a's leaf); c: 1 bit "1". Code bits 0 | 0 1 | 1 = 0x0C.
    // Data bits 0 1 1 -> a (at the first 0), c, c. XOR of "acc" = 'a'.
    const Bytes c = {0x48, 0x45, 0x33, 0x0D, 'a', 3,   0, 0,    0,   3,
                     0,    'a',  1,    'b',  2,   'c', 1, 0x0C, 0x06};
    EXPECT_EQ(Decode(c), Of("acc"));
}

}  // namespace
}  // namespace korvane
