#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvane {

// An error raised by the decoder: a number, a source and a description a user can read.
class HuffmanError : public std::runtime_error {
  public:
    static constexpr std::int32_t kNumber = static_cast<std::int32_t>(0x80040000u);

    HuffmanError(std::string source, const std::string& description)
        : std::runtime_error(description), source_(std::move(source)) {}

    std::int32_t Number() const { return kNumber; }
    const std::string& Source() const { return source_; }
    std::string Description() const { return what(); }

    static HuffmanError Identification();
    static HuffmanError Checksum();

  private:
    std::string source_;
};

// Receives bytes, chunk by chunk.
using ByteSink = std::function<void(const std::uint8_t* data, std::size_t size)>;
// Hands the whole input to the sink, in chunks; the encoder calls it twice (count, then write).
using ByteProducer = std::function<void(const ByteSink& sink)>;
// Reads the next bytes of an input into data[0, room); answers how many, 0 at its end.
using ByteSource = std::function<std::size_t(std::uint8_t* data, std::size_t room)>;

// The HE3 container: a static Huffman code over byte values with an 8-bit XOR checksum and the
// length, or the data stored unchanged behind "HE0\r" when coding would not shrink the data.
//
//   "HE3\r" | xor:1 | length:4 | N:2 | N x (byte value, code length) | codes | data
//
// The code tree is built by one fixed merge rule; it decides every byte of the output, so
// containers are exchanged with other copies of the program byte for byte.
class clsHuffman {
  public:
    // Replaces bytes[0, byteLen) by its container; the array ends up holding exactly the container.
    // A byteLen beyond the array is taken as the array's size, a negative one as 0.
    void EncodeByte(std::vector<std::uint8_t>& bytes, std::int32_t byteLen) const;

    // Replaces the container in bytes[0, byteLen) by the bytes it holds. Reads nothing at or past
    // byteLen or the end of the array. Throws HuffmanError, leaving the array as it was.
    void DecodeByte(std::vector<std::uint8_t>& bytes, std::int32_t byteLen) const;

    // The streaming forms: the encoder reads its input twice through produce and hands the
    // container to out; the decoder hands the decoded bytes to out as it goes and throws at the end
    // if the checksum fails (out has then seen bytes that must be thrown away). An input longer
    // than the container's 32-bit length field throws std::length_error.
    static void EncodeStream(const ByteProducer& produce, const ByteSink& out);

    // The number of bytes a container says it holds (without decoding it), or -1 when it carries
    // no identification the decoder knows. Data ending early may give fewer.
    static std::int64_t StatedLength(std::span<const std::uint8_t> container);
    // The most bytes a container can take by what its beginning (head: its first bytes, the
    // header and code table whole when the container has them) says: the header, the code table
    // and the stated length in the longest code. The largest value for stored data, which says
    // nothing of its length. Throws HuffmanError as the decoder does for an identification or a
    // header it cannot take.
    static std::uint64_t JustifiedSize(std::span<const std::uint8_t> head);
    static void DecodeStream(std::span<const std::uint8_t> container, const ByteSink& out);
    // As above, the container read in pieces through read (size: its length in bytes); at most a
    // megabyte of it is held at a time.
    static void DecodeStream(std::uint64_t size, const ByteSource& read, const ByteSink& out);
};

}  // namespace korvane
