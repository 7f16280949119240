#include "storage/huffman.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <optional>

#include "platform/memory.h"
#include "storage/little_endian.h"

namespace korvane {

HuffmanError HuffmanError::Identification() {
    return HuffmanError("HuffmanDecode()",
                        "The data either was not compressed with HE3 or is corrupt "
                        "(identification string not found)");
}

HuffmanError HuffmanError::Checksum() {
    return HuffmanError("clsHuffman.Decode()",
                        "The data might be corrupted (checksum did not match expected value)");
}

namespace {

constexpr std::uint8_t kCodedId[4] = {0x48, 0x45, 0x33, 0x0D};   // "HE3\r"
constexpr std::uint8_t kStoredId[4] = {0x48, 0x45, 0x30, 0x0D};  // "HE0\r"
constexpr std::size_t kHeaderSize = 11;
constexpr int kMaxNodes = 512;
constexpr std::size_t kChunk = 1 << 16;
constexpr std::uint64_t kEachByte = 0x0101010101010101;

// The streams are little-endian whatever the machine is.
void Store64(std::uint8_t* p, std::uint64_t v) {
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap64(v);
    std::memcpy(p, &v, 8);
}

std::uint64_t Load64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if constexpr (std::endian::native == std::endian::big)
        v = __builtin_bswap64(v);
    return v;
}

std::uint8_t XorOf(const std::uint8_t* p, std::size_t n) {
    std::uint64_t wide = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
        wide ^= Load64(p + i);
    std::uint8_t x = 0;
    for (; i < n; ++i)
        x ^= p[i];
    for (int b = 0; b < 8; ++b)
        x ^= static_cast<std::uint8_t>(wide >> (8 * b));
    return x;
}

// ---------------------------------------------------------------------------------------------
// Encoder

// A code: its bits in stream order (first bit in bit 0), and its length.
struct Code {
    std::uint64_t bits = 0;
    std::uint32_t length = 0;
};

// Byte counts and the XOR of one pass over the input.
struct Census {
    std::array<std::uint64_t, 256> counts{};
    std::uint64_t total = 0;
    std::uint8_t checksum = 0;

    void Add(const std::uint8_t* p, std::size_t n) {
        total += n;
        checksum ^= XorOf(p, n);
        if (n < 4096) {
            for (std::size_t i = 0; i < n; ++i)
                ++counts[p[i]];
            return;
        }
        // Four tables keep consecutive equal bytes from waiting on each other's increments.
        std::array<std::array<std::uint32_t, 256>, 4> part{};
        std::size_t i = 0;
        while (i < n) {
            // Flush before a 32-bit table counter could overflow.
            const std::size_t stop = std::min(n, i + (std::size_t{1} << 30));
            for (; i + 8 <= stop; i += 8) {
                // Eight equal bytes (NUL padding, above all) count at once.
                const std::uint64_t w = Load64(p + i);
                if (w == (w & 0xFF) * kEachByte) {
                    part[0][w & 0xFF] += 8;
                    continue;
                }
                for (std::size_t k = 0; k < 8; k += 4) {
                    ++part[0][p[i + k]];
                    ++part[1][p[i + k + 1]];
                    ++part[2][p[i + k + 2]];
                    ++part[3][p[i + k + 3]];
                }
            }
            for (; i < stop; ++i)
                ++part[0][p[i]];
            for (int v = 0; v < 256; ++v) {
                const auto s = static_cast<std::size_t>(v);
                counts[s] += std::uint64_t{part[0][s]} + part[1][s] + part[2][s] + part[3][s];
            }
            part = {};
        }
    }
};

// Builds the code tree by the merge rule and answers each byte value's code.
std::array<Code, 256> BuildCodes(const std::array<std::uint64_t, 256>& counts) {
    struct Node {
        std::int16_t parent = -1, child1 = -1, child0 = -1, symbol = -1;
        std::int64_t weight = 0;
    };
    std::array<Node, kMaxNodes> nodes{};
    int made = 0;
    for (int v = 0; v < 256; ++v) {
        if (counts[static_cast<std::size_t>(v)] > 0) {
            nodes[static_cast<std::size_t>(made)].symbol = static_cast<std::int16_t>(v);
            nodes[static_cast<std::size_t>(made)].weight =
                static_cast<std::int64_t>(counts[static_cast<std::size_t>(v)]);
            ++made;
        }
    }
    std::array<Code, 256> codes{};
    if (made == 0)
        return codes;

    // Each round takes two parentless nodes of least weight into slots A and B. Comparisons are
    // strict, so among equal weights the node already held stays; which one becomes child0 follows
    // from the slot rule alone. This rule fixes every code, and so every byte of the container.
    for (int parentless = made; parentless >= 2; --parentless) {
        int a = -1, b = -1;
        for (int i = 0; i < made; ++i) {
            const Node& node = nodes[static_cast<std::size_t>(i)];
            if (node.parent != -1)
                continue;
            if (a < 0) {
                a = i;
                continue;
            }
            if (b < 0) {
                b = i;
                continue;
            }
            const std::int64_t wa = nodes[static_cast<std::size_t>(a)].weight;
            const std::int64_t wb = nodes[static_cast<std::size_t>(b)].weight;
            const std::int64_t w = node.weight;
            if (w < wa && w < wb) {
                (wb > wa ? b : a) = i;
            } else if (w < wa) {
                a = i;
            } else if (w < wb) {
                b = i;
            }
        }
        Node& merged = nodes[static_cast<std::size_t>(made)];
        merged.child0 = static_cast<std::int16_t>(a);
        merged.child1 = static_cast<std::int16_t>(b);
        merged.weight =
            nodes[static_cast<std::size_t>(a)].weight + nodes[static_cast<std::size_t>(b)].weight;
        nodes[static_cast<std::size_t>(a)].parent = static_cast<std::int16_t>(made);
        nodes[static_cast<std::size_t>(b)].parent = static_cast<std::int16_t>(made);
        ++made;
    }

    // Depth first from the root, child0 before child1: a 0 bit to child0, a 1 bit to child1. The
    // merges always join two lightest nodes, so a tree over at most 2^31 - 1 bytes is at most 45
    // deep and every code fits a 64-bit word.
    struct Visit {
        int node;
        Code code;
    };
    std::array<Visit, kMaxNodes> stack{};
    std::size_t top = 0;
    stack[top++] = {made - 1, {}};
    while (top > 0) {
        const Visit visit = stack[--top];
        const Node& node = nodes[static_cast<std::size_t>(visit.node)];
        if (node.symbol != -1) {
            codes[static_cast<std::size_t>(node.symbol)] = visit.code;
            continue;
        }
        const Code& c = visit.code;
        stack[top++] = {node.child1, {c.bits | (std::uint64_t{1} << c.length), c.length + 1}};
        stack[top++] = {node.child0, {c.bits, c.length + 1}};
    }
    return codes;
}

// Packs codes least significant bit first into a buffer that always has 8 spare bytes, handing
// full stretches to a sink when the buffer runs low.
class BitWriter {
  public:
    BitWriter(std::uint8_t* begin, std::uint8_t* end, const ByteSink* sink)
        : begin_(begin), out_(begin), end_(end), sink_(sink) {}

    // length <= 56, so that the pending bits (at most 7) and the code fit one 64-bit word.
    void Put(std::uint64_t bits, std::uint32_t length) {
        acc_ |= bits << pending_;
        pending_ += length;
        Store64(out_, acc_);
        out_ += pending_ >> 3;
        acc_ >>= pending_ & ~7u;
        pending_ &= 7;
        if (end_ - out_ < 8)
            Drain();
    }

    // The hot loop: codes of a run of input bytes. Four codes at a time when they fit one word
    // (their lengths and offsets do not depend on the bits, so the four shifts run side by side),
    // one at a time when a long code comes along.
    void PutBytes(const std::array<Code, 256>& codes, const std::uint8_t* p, std::size_t n) {
        std::uint64_t acc = acc_;
        std::uint32_t pending = pending_;
        std::uint8_t* out = out_;
        std::uint8_t* const safe = end_ - 8;
        auto flush = [&] {
            Store64(out, acc);
            out += pending >> 3;
            acc >>= pending & ~7u;
            pending &= 7;
        };
        // A byte value with a 1-bit code (the NUL padding of a list) comes in long runs: eight of
        // them are one byte of the stream.
        int runValue = -1;
        for (int v = 0; v < 256 && runValue < 0; ++v) {
            if (codes[static_cast<std::size_t>(v)].length == 1)
                runValue = v;
        }
        const std::uint64_t runWord = kEachByte * static_cast<std::uint8_t>(runValue);
        const std::uint64_t runBits =
            runValue >= 0 && codes[static_cast<std::size_t>(runValue)].bits ? 0xFF : 0;
        std::size_t i = 0;
        while (i < n) {
            if (out >= safe) {
                acc_ = acc, pending_ = pending, out_ = out;
                Drain();
                out = out_;
            }
            if (runValue >= 0 && n - i >= 8 && Load64(p + i) == runWord) {
                int words = 0;
                do {
                    acc |= runBits << pending;
                    pending += 8;
                    i += 8;
                } while (++words < 7 && n - i >= 8 && Load64(p + i) == runWord);
                flush();
                continue;
            }
            if (n - i >= 4) {
                const Code& c0 = codes[p[i]];
                const Code& c1 = codes[p[i + 1]];
                const Code& c2 = codes[p[i + 2]];
                const Code& c3 = codes[p[i + 3]];
                const std::uint32_t p1 = pending + c0.length;
                const std::uint32_t p2 = p1 + c1.length;
                const std::uint32_t p3 = p2 + c2.length;
                const std::uint32_t end = p3 + c3.length;
                if (end < 64) {
                    acc |= c0.bits << pending | c1.bits << p1 | c2.bits << p2 | c3.bits << p3;
                    pending = end;
                    flush();
                    i += 4;
                    continue;
                }
            }
            const Code& c = codes[p[i++]];
            acc |= c.bits << pending;
            pending += c.length;
            flush();
        }
        acc_ = acc, pending_ = pending, out_ = out;
    }

    // Ends the current bit stream on a byte boundary; the padding bits are 0.
    void EndStream() {
        if (pending_ > 0) {
            *out_++ = static_cast<std::uint8_t>(acc_);
            acc_ = 0;
            pending_ = 0;
        }
    }

    void PutRaw(const std::uint8_t* p, std::size_t n) {
        while (n > 0) {
            if (end_ - out_ <= 8)
                Drain();
            const std::size_t take = std::min(n, static_cast<std::size_t>(end_ - out_ - 8));
            std::memcpy(out_, p, take);
            out_ += take;
            p += take;
            n -= take;
        }
    }

    // Hands what is written to the sink (the array form has room for everything and no sink).
    void Drain() {
        if (sink_ == nullptr)
            return;
        (*sink_)(begin_, static_cast<std::size_t>(out_ - begin_));
        out_ = begin_;
    }

    std::size_t Written() const { return static_cast<std::size_t>(out_ - begin_); }

  private:
    std::uint8_t* begin_;
    std::uint8_t* out_;
    std::uint8_t* end_;
    const ByteSink* sink_;
    std::uint64_t acc_ = 0;
    std::uint32_t pending_ = 0;
};

// What the encoder decided after counting.
struct Plan {
    Census census;
    std::array<Code, 256> codes{};
    int distinct = 0;
    std::uint64_t codeBits = 0;
    std::uint64_t dataBits = 0;
    bool stored = true;

    std::size_t CodedSize() const {
        return kHeaderSize + 2 * static_cast<std::size_t>(distinct) + (codeBits + 7) / 8 +
               (dataBits + 7) / 8;
    }
};

Plan MakePlan(Census census) {
    if (census.total > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
        throw std::length_error("input too long for an HE3 container");
    }
    Plan plan;
    plan.census = census;
    if (census.total == 0)
        return plan;
    plan.codes = BuildCodes(census.counts);
    for (std::size_t v = 0; v < 256; ++v) {
        if (plan.codes[v].length == 0)
            continue;
        ++plan.distinct;
        plan.codeBits += plan.codes[v].length;
        plan.dataBits += census.counts[v] * plan.codes[v].length;
    }
    // Only the data section is weighed against the input; one distinct value has an empty code.
    const std::uint64_t dataBytes = (plan.dataBits + 7) / 8;
    plan.stored = dataBytes == 0 || dataBytes > census.total;
    return plan;
}

void WriteCodedHead(BitWriter& w, const Plan& plan) {
    std::uint8_t head[kHeaderSize];
    std::memcpy(head, kCodedId, 4);
    head[4] = plan.census.checksum;
    WriteInt32(head + 5, static_cast<std::int32_t>(plan.census.total));
    head[9] = static_cast<std::uint8_t>(plan.distinct);
    head[10] = static_cast<std::uint8_t>(plan.distinct >> 8);
    w.PutRaw(head, kHeaderSize);
    for (std::size_t v = 0; v < 256; ++v) {
        if (plan.codes[v].length == 0)
            continue;
        const std::uint8_t pair[2] = {static_cast<std::uint8_t>(v),
                                      static_cast<std::uint8_t>(plan.codes[v].length)};
        w.PutRaw(pair, 2);
    }
    for (const Code& code : plan.codes) {
        if (code.length > 0)
            w.Put(code.bits, code.length);
    }
    w.EndStream();
}

// ---------------------------------------------------------------------------------------------
// Decoder
//
// What a damaged container gets, case by case (the format's only own check is the checksum):
//   - fewer than 4 bytes, an unknown identification or kind       -> identification error
//   - an HE3 header, pair list or code section running past the
//     bytes vouched for                                            -> identification error
//   - a pair count below 1                                         -> no codes (as a loop over
//     N pairs reads none); the first data bit then finds no child -> checksum error
//   - a byte value listed twice                                    -> the later length counts,
//     and the code section holds one code for it
//   - a code length of 0                                           -> the value has no code
//   - a code table needing more than 512 nodes                     -> checksum error
//   - codes running through a leaf, or ending on an inner node     -> decoded as the tree walk
//     does: the first node with a symbol on the way emits it
//   - a data bit leading to a missing child                        -> checksum error
//   - a negative length                                            -> checksum error
//   - a length of 0                                                -> array returned unchanged
//   - data ending before the length is reached, or a length larger
//     than the data could produce                                  -> cut short, judged by the
//     checksum; the output is never sized beyond what the data can produce

constexpr int kTableBits = 11;
constexpr std::uint32_t kMaxPerEntry = 8;

struct Tree {
    struct Node {
        std::int16_t child[2] = {-1, -1};  // [0] reached by a 0 bit, [1] by a 1 bit
        std::int16_t symbol = -1;
    };
    std::array<Node, kMaxNodes> nodes{};
    int used = 1;                // node 0 is the root
    std::uint32_t minDepth = 0;  // shallowest node with a symbol; 0 when there is none
};

// One table step from the root: the symbols the next kTableBits bits give (up to 8), and the
// bits they take. count 0 sends the step to the bit-by-bit walk (a long code or a missing child).
struct Step {
    std::uint64_t symbols = 0;
    std::uint8_t count = 0;
    std::uint8_t bits = 0;
};

struct Parsed {
    std::uint8_t checksum = 0;
    std::int32_t length = 0;
    std::uint32_t longestCode = 0;  // bits
    const std::uint8_t* data = nullptr;
    std::size_t dataBytes = 0;
    Tree tree;
};

enum class Kind { Stored, Coded, Empty };

// Reads the identification, header and code table of container[0, size).
Kind Parse(const std::uint8_t* c, std::size_t size, Parsed& out) {
    if (size < 4 || c[0] != 0x48 || c[1] != 0x45 || c[3] != 0x0D)
        throw HuffmanError::Identification();
    if (c[2] == 0x30) {
        out.data = c + 4;
        out.dataBytes = size - 4;
        return Kind::Stored;
    }
    if (c[2] != 0x33 || size < 9)
        throw HuffmanError::Identification();
    out.checksum = c[4];
    out.length = ReadInt32(c + 5);
    if (out.length == 0)
        return Kind::Empty;
    if (size < kHeaderSize)
        throw HuffmanError::Identification();
    const auto pairs = static_cast<std::int16_t>(static_cast<std::uint16_t>(c[9] | c[10] << 8));

    const std::size_t pairCount = pairs > 0 ? static_cast<std::size_t>(pairs) : 0;
    std::size_t pos = kHeaderSize;
    if (size - pos < 2 * pairCount)
        throw HuffmanError::Identification();
    std::array<std::uint8_t, 256> lengths{};
    for (std::size_t i = 0; i < pairCount; ++i, pos += 2)
        lengths[c[pos]] = c[pos + 1];

    std::uint64_t codeBits = 0;
    for (const std::uint8_t l : lengths) {
        codeBits += l;
        out.longestCode = std::max<std::uint32_t>(out.longestCode, l);
    }
    if (size - pos < (codeBits + 7) / 8)
        throw HuffmanError::Identification();
    if (out.length < 0)
        throw HuffmanError::Checksum();

    Tree& tree = out.tree;
    std::uint64_t bit = 0;
    for (std::size_t v = 0; v < 256; ++v) {
        int node = 0;
        for (std::uint32_t i = 0; i < lengths[v]; ++i, ++bit) {
            const int b = (c[pos + (bit >> 3)] >> (bit & 7)) & 1;
            auto& child = tree.nodes[static_cast<std::size_t>(node)].child[b];
            if (child == -1) {
                if (tree.used == kMaxNodes)
                    throw HuffmanError::Checksum();
                child = static_cast<std::int16_t>(tree.used++);
            }
            node = child;
        }
        if (lengths[v] > 0)
            tree.nodes[static_cast<std::size_t>(node)].symbol = static_cast<std::int16_t>(v);
    }
    pos += (codeBits + 7) / 8;
    out.data = c + pos;
    out.dataBytes = size - pos;

    // The shallowest symbol bounds how many bytes the data can give.
    struct Visit {
        int node;
        std::uint32_t depth;
    };
    std::array<Visit, kMaxNodes> stack{};
    std::size_t top = 0;
    stack[top++] = {0, 0};
    while (top > 0) {
        const Visit v = stack[--top];
        const auto& n = tree.nodes[static_cast<std::size_t>(v.node)];
        if (v.node != 0 && n.symbol != -1) {
            if (tree.minDepth == 0 || v.depth < tree.minDepth)
                tree.minDepth = v.depth;
            continue;  // the walk emits here and never goes below
        }
        for (const auto child : n.child) {
            if (child != -1)
                stack[top++] = {child, v.depth + 1};
        }
    }
    return Kind::Coded;
}

// The part of the data in memory: data[start, start + count). A container read in whole is one
// window; a streamed one moves its window along, keeping what is not decoded yet.
struct Window {
    const std::uint8_t* bytes = nullptr;
    std::size_t count = 0;
    std::uint64_t start = 0;
    // Moves the window to begin at data byte from and fills it; false when no more data came.
    std::function<bool(Window&, std::uint64_t from)> advance;
};

class Decoder {
  public:
    // window: where the data is; by default all of it, where Parse found it.
    explicit Decoder(const Parsed& p, Window* window = nullptr)
        : p_(p), dataBits_(std::uint64_t{p.dataBytes} * 8) {
        if (window != nullptr) {
            w_ = *window;
        } else {
            w_.bytes = p.data;
            w_.count = p.dataBytes;
        }
        BuildTable();
    }

    // The most bytes the data can produce: the stored length, or fewer when the data is too
    // short for it.
    std::size_t Target() const {
        const std::uint64_t producible = p_.tree.minDepth == 0 ? 0 : dataBits_ / p_.tree.minDepth;
        return static_cast<std::size_t>(
            std::min<std::uint64_t>(static_cast<std::uint64_t>(p_.length), producible));
    }

    // Output room the fast loop needs ahead of it: a run writes 64 bytes at once.
    static constexpr std::size_t kSlack = 64;

    // Decodes into buf (room > kSlack bytes); flush(n) hands over the first n bytes and frees
    // the buffer. Answers the number of bytes produced in all (fewer than target when the data
    // ends early).
    template <typename Flush>
    std::size_t Run(std::uint8_t* buf, std::size_t room, std::size_t target, Flush flush) {
        std::uint8_t* out = buf;
        std::uint8_t* const outLimit = buf + room - kSlack;
        std::size_t left = target;
        std::uint64_t bitPos = 0;
        while (left > 0) {
            if (out > outLimit) {
                flush(static_cast<std::size_t>(out - buf));
                out = buf;
            }
            if (NearWindowEnd(bitPos)) {
                if (!w_.advance(w_, bitPos >> 3)) {
                    // The data ended before its announced end: what came is all there is.
                    dataBits_ = (w_.start + w_.count) * 8;
                    w_.advance = nullptr;
                }
                continue;
            }
            std::uint8_t* const before = out;
            bitPos = Fast(bitPos, out, outLimit, left);
            left -= static_cast<std::size_t>(out - before);
            if (left == 0)
                break;
            if (out > outLimit || NearWindowEnd(bitPos))
                continue;
            // The fast loop stopped at a long code, a missing child or near the end of the data:
            // one symbol bit by bit, with the exact end of the data in view.
            int node = 0;
            for (;;) {
                if (bitPos >= dataBits_) {
                    flush(static_cast<std::size_t>(out - buf));
                    return target - left;  // cut short
                }
                const int b = (w_.bytes[(bitPos >> 3) - w_.start] >> (bitPos & 7)) & 1;
                ++bitPos;
                node = p_.tree.nodes[static_cast<std::size_t>(node)].child[b];
                if (node == -1)
                    throw HuffmanError::Checksum();
                const auto symbol = p_.tree.nodes[static_cast<std::size_t>(node)].symbol;
                if (symbol != -1) {
                    *out++ = static_cast<std::uint8_t>(symbol);
                    --left;
                    break;
                }
            }
        }
        flush(static_cast<std::size_t>(out - buf));
        return target - left;
    }

  private:
    // Decodes from bitPos while 8 data bytes can be loaded and the output has room; answers the
    // new bit position. The bits wait in a 64-bit word, refilled to at least 56 bits per round;
    // a round takes one run of the 1-bit symbol or up to four table steps of at most 11 bits.
    std::uint64_t Fast(std::uint64_t bitPos, std::uint8_t*& out, std::uint8_t* outLimit,
                       std::size_t left) const {
        const auto at = static_cast<std::size_t>((bitPos >> 3) - w_.start);
        if (w_.count < 8 || at > w_.count - 8)
            return bitPos;
        const std::uint8_t* const inLimit = w_.bytes + w_.count - 8;
        const std::uint8_t* in = w_.bytes + at;
        std::uint64_t acc = Load64(in) >> (bitPos & 7);
        std::uint32_t avail = 56 - static_cast<std::uint32_t>(bitPos & 7);
        in += 7;
        const std::uint64_t mask = (1u << kTableBits) - 1;
        for (;;) {
            if (in > inLimit || out > outLimit)
                break;
            acc |= Load64(in) << avail;
            in += (63 - avail) >> 3;
            avail |= 56;
            if (runSymbol_ >= 0) {
                // Count the run bits ahead (at most 56 are loaded for sure).
                const auto run = static_cast<std::uint32_t>(
                    std::countr_zero((acc ^ runFlip_) | (std::uint64_t{1} << 56)));
                if (run >= 8) {
                    const std::size_t n = std::min<std::size_t>(run, left);
                    for (int k = 0; k < 64; k += 8)
                        Store64(out + k, runBytes_);
                    out += n;
                    left -= n;
                    if (left == 0)
                        break;
                    acc >>= run;
                    avail -= run;
                    continue;
                }
            }
            bool stop = false;
            for (int step = 0; step < 4; ++step) {
                const Step& s = table_[acc & mask];
                if (s.count == 0) {
                    stop = true;
                    break;
                }
                Store64(out, s.symbols);
                if (s.count >= left) {
                    out += left;
                    left = 0;
                    break;
                }
                out += s.count;
                left -= s.count;
                acc >>= s.bits;
                avail -= s.bits;
            }
            if (stop || left == 0)
                break;
        }
        return (w_.start + static_cast<std::uint64_t>(in - w_.bytes)) * 8 - avail;
    }

  private:
    // Bytes the window must hold beyond the position before a symbol is decoded there: more than
    // the deepest code of the tree (one bit per node).
    static constexpr std::uint64_t kAhead = 4096;

    // True when the window should move on first: more data is to come and little is left in it.
    bool NearWindowEnd(std::uint64_t bitPos) const {
        return w_.advance && w_.start + w_.count < p_.dataBytes &&
               (bitPos >> 3) + kAhead > w_.start + w_.count;
    }

    void BuildTable() {
        for (std::uint32_t w = 0; w < (1u << kTableBits); ++w) {
            Step s;
            int node = 0;
            for (std::uint32_t i = 0; i < kTableBits && s.count < kMaxPerEntry; ++i) {
                node = p_.tree.nodes[static_cast<std::size_t>(node)].child[(w >> i) & 1];
                if (node == -1)
                    break;
                const auto symbol = p_.tree.nodes[static_cast<std::size_t>(node)].symbol;
                if (symbol != -1) {
                    s.symbols |= std::uint64_t{static_cast<std::uint8_t>(symbol)} << (8 * s.count);
                    ++s.count;
                    s.bits = static_cast<std::uint8_t>(i + 1);
                    node = 0;
                }
            }
            table_[w] = s;
        }
        // A symbol one bit from the root (the NUL padding of a list, say) comes in long runs.
        for (const int bit : {0, 1}) {
            const auto child = p_.tree.nodes[0].child[bit];
            if (child != -1 && p_.tree.nodes[static_cast<std::size_t>(child)].symbol != -1) {
                runSymbol_ = p_.tree.nodes[static_cast<std::size_t>(child)].symbol;
                runFlip_ = bit == 0 ? 0 : ~std::uint64_t{0};
                runBytes_ =
                    std::uint64_t{0x0101010101010101} * static_cast<std::uint8_t>(runSymbol_);
                break;
            }
        }
    }

    const Parsed& p_;
    std::uint64_t dataBits_;
    Window w_;
    std::array<Step, 1u << kTableBits> table_{};
    int runSymbol_ = -1;
    std::uint64_t runFlip_ = 0;
    std::uint64_t runBytes_ = 0;
};

}  // namespace

void clsHuffman::EncodeStream(const ByteProducer& produce, const ByteSink& out) {
    Census census;
    produce([&census](const std::uint8_t* p, std::size_t n) { census.Add(p, n); });
    const Plan plan = MakePlan(census);

    std::vector<std::uint8_t> buffer(kChunk + 16);
    BitWriter w(buffer.data(), buffer.data() + buffer.size(), &out);
    if (plan.stored) {
        w.PutRaw(kStoredId, 4);
        produce([&w](const std::uint8_t* p, std::size_t n) { w.PutRaw(p, n); });
    } else {
        WriteCodedHead(w, plan);
        produce(
            [&w, &plan](const std::uint8_t* p, std::size_t n) { w.PutBytes(plan.codes, p, n); });
        w.EndStream();
    }
    w.Drain();
}

void clsHuffman::EncodeByte(std::vector<std::uint8_t>& bytes, std::int32_t byteLen) const {
    const std::size_t n = std::min(static_cast<std::size_t>(std::max(byteLen, 0)), bytes.size());
    Census census;
    census.Add(bytes.data(), n);
    const Plan plan = MakePlan(census);
    if (plan.stored) {
        bytes.resize(n + 4);
        std::memmove(bytes.data() + 4, bytes.data(), n);
        std::memcpy(bytes.data(), kStoredId, 4);
        return;
    }
    std::vector<std::uint8_t> container = platform::LargeBuffer(plan.CodedSize() + 16);
    BitWriter w(container.data(), container.data() + container.size(), nullptr);
    WriteCodedHead(w, plan);
    w.PutBytes(plan.codes, bytes.data(), n);
    w.EndStream();
    container.resize(w.Written());
    bytes.swap(container);
}

std::int64_t clsHuffman::StatedLength(std::span<const std::uint8_t> container) {
    const std::uint8_t* c = container.data();
    if (container.size() < 4 || c[0] != 0x48 || c[1] != 0x45 || c[3] != 0x0D)
        return -1;
    if (c[2] == 0x30)
        return static_cast<std::int64_t>(container.size()) - 4;
    if (c[2] != 0x33 || container.size() < 9)
        return -1;
    return ReadInt32(c + 5);
}

std::uint64_t clsHuffman::JustifiedSize(std::span<const std::uint8_t> head) {
    Parsed parsed;
    switch (Parse(head.data(), head.size(), parsed)) {
        case Kind::Stored:
            return std::numeric_limits<std::uint64_t>::max();
        case Kind::Empty:
            return kHeaderSize;
        case Kind::Coded:
            break;
    }
    // Every byte of the stated length takes at most the longest code.
    const auto headerBytes = static_cast<std::uint64_t>(parsed.data - head.data());
    const std::uint64_t dataBits =
        static_cast<std::uint64_t>(parsed.length) * std::max<std::uint32_t>(parsed.longestCode, 1);
    return headerBytes + (dataBits + 7) / 8;
}

namespace {

// Decodes the data of a coded container to out, chunk by chunk, and checks the checksum at the end.
void DecodeCoded(const Parsed& parsed, Window* window, const ByteSink& out) {
    Decoder decoder(parsed, window);
    std::vector<std::uint8_t> buffer(kChunk);
    std::uint8_t checksum = 0;
    decoder.Run(buffer.data(), buffer.size(), decoder.Target(), [&](std::size_t n) {
        checksum ^= XorOf(buffer.data(), n);
        if (n > 0)
            out(buffer.data(), n);
    });
    if (checksum != parsed.checksum)
        throw HuffmanError::Checksum();
}

// A streamed container is read through a window this large: more than the longest header and code
// table (11 + 2 x 32767 + 8160 bytes), so that Parse sees them whole.
constexpr std::size_t kStreamWindow = std::size_t{1} << 20;

std::size_t ReadUpTo(const ByteSource& read, std::uint8_t* data, std::size_t want) {
    std::size_t got = 0;
    while (got < want) {
        const std::size_t n = read(data + got, want - got);
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

}  // namespace

void clsHuffman::DecodeStream(std::span<const std::uint8_t> container, const ByteSink& out) {
    Parsed parsed;
    switch (Parse(container.data(), container.size(), parsed)) {
        case Kind::Empty:
            return;
        case Kind::Stored:
            if (parsed.dataBytes > 0)
                out(parsed.data, parsed.dataBytes);
            return;
        case Kind::Coded:
            break;
    }
    DecodeCoded(parsed, nullptr, out);
}

void clsHuffman::DecodeStream(std::uint64_t size, const ByteSource& read, const ByteSink& out) {
    std::vector<std::uint8_t> buffer(
        static_cast<std::size_t>(std::min<std::uint64_t>(size, kStreamWindow)));
    const std::size_t have = ReadUpTo(read, buffer.data(), buffer.size());
    Parsed parsed;
    const Kind kind = Parse(buffer.data(), have, parsed);
    if (kind == Kind::Empty)
        return;
    // Parse saw the container's beginning: its data runs on to the container's end.
    const auto headerBytes = static_cast<std::size_t>(parsed.data - buffer.data());
    parsed.dataBytes = static_cast<std::size_t>(size) - headerBytes;
    if (kind == Kind::Stored) {
        if (have > headerBytes)
            out(parsed.data, have - headerBytes);
        while (const std::size_t n = read(buffer.data(), buffer.size()))
            out(buffer.data(), n);
        return;
    }
    Window window;
    window.bytes = parsed.data;
    window.count = have - headerBytes;
    window.advance = [&buffer, &read](Window& w, std::uint64_t from) {
        // What is not decoded yet moves to the front; the rest of the buffer is filled anew.
        const auto keep = static_cast<std::size_t>(w.start + w.count - from);
        std::memmove(buffer.data(), w.bytes + (from - w.start), keep);
        const std::size_t got = ReadUpTo(read, buffer.data() + keep, buffer.size() - keep);
        w.bytes = buffer.data();
        w.count = keep + got;
        w.start = from;
        return got > 0;
    };
    DecodeCoded(parsed, &window, out);
}

void clsHuffman::DecodeByte(std::vector<std::uint8_t>& bytes, std::int32_t byteLen) const {
    const std::size_t size = std::min(static_cast<std::size_t>(std::max(byteLen, 0)), bytes.size());
    Parsed parsed;
    switch (Parse(bytes.data(), size, parsed)) {
        case Kind::Empty:
            return;
        case Kind::Stored:
            std::memmove(bytes.data(), parsed.data, parsed.dataBytes);
            bytes.resize(parsed.dataBytes);
            return;
        case Kind::Coded:
            break;
    }
    Decoder decoder(parsed);
    const std::size_t target = decoder.Target();
    std::vector<std::uint8_t> result = platform::LargeBuffer(target + Decoder::kSlack + 1);
    const std::size_t produced =
        decoder.Run(result.data(), result.size(), target, [](std::size_t) {});
    result.resize(produced);
    if (XorOf(result.data(), produced) != parsed.checksum)
        throw HuffmanError::Checksum();
    bytes.swap(result);
}

}  // namespace korvane
