// libFuzzer target for the HE3 codec: decodes arbitrary bytes through both the array and the
// streaming form (they must agree), and round-trips arbitrary input through both encoders.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "storage/huffman.h"

using korvane::ByteSink;
using korvane::clsHuffman;
using korvane::HuffmanError;
using Bytes = std::vector<std::uint8_t>;

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

// The outcome of one decode: the bytes, or which error.
struct Outcome {
    Bytes bytes;
    std::string error;
};

Outcome DecodeArray(const std::uint8_t* data, std::size_t size) {
    Bytes bytes(data, data + size);
    try {
        clsHuffman().DecodeByte(bytes, static_cast<std::int32_t>(size));
        return {bytes, {}};
    } catch (const HuffmanError& e) {
        Check(bytes == Bytes(data, data + size));  // an error leaves the array alone
        return {{}, e.Source()};
    }
}

Outcome DecodeStreamed(const std::uint8_t* data, std::size_t size) {
    Bytes bytes;
    try {
        clsHuffman::DecodeStream({data, size}, [&](const std::uint8_t* p, std::size_t n) {
            bytes.insert(bytes.end(), p, p + n);
        });
        return {bytes, {}};
    } catch (const HuffmanError& e) {
        return {{}, e.Source()};
    }
}

// The container read through a source, in uneven pieces.
Outcome DecodeFromSource(const std::uint8_t* data, std::size_t size) {
    Bytes bytes;
    std::size_t at = 0, step = 1;
    try {
        clsHuffman::DecodeStream(
            size,
            [&](std::uint8_t* into, std::size_t room) {
                const std::size_t n = std::min({room, step, size - at});
                std::copy_n(data + at, n, into);
                at += n;
                step = step * 5 % 61 + 1;
                return n;
            },
            [&](const std::uint8_t* p, std::size_t n) { bytes.insert(bytes.end(), p, p + n); });
        return {bytes, {}};
    } catch (const HuffmanError& e) {
        return {{}, e.Source()};
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Outcome array = DecodeArray(data, size);
    const Outcome streamed = DecodeStreamed(data, size);
    Check(array.error == streamed.error);
    const Outcome sourced = DecodeFromSource(data, size);
    Check(sourced.error == streamed.error && sourced.bytes == streamed.bytes);
    // A zero length leaves the array as the container; the stream then gives nothing.
    if (array.error.empty() &&
        !(streamed.bytes.empty() && array.bytes == Bytes(data, data + size))) {
        Check(array.bytes == streamed.bytes);
    }

    Bytes encoded(data, data + size);
    clsHuffman().EncodeByte(encoded, static_cast<std::int32_t>(size));
    Bytes streamEncoded;
    clsHuffman::EncodeStream(
        [&](const ByteSink& sink) {
            // Uneven chunks, to cross the writer's buffer edges at odd places.
            for (std::size_t i = 0, step = 1; i < size; i += step, step = step * 3 % 97 + 1) {
                sink(data + i, std::min(step, size - i));
            }
        },
        [&](const std::uint8_t* p, std::size_t n) {
            streamEncoded.insert(streamEncoded.end(), p, p + n);
        });
    Check(encoded == streamEncoded);
    Bytes decoded = encoded;
    clsHuffman().DecodeByte(decoded, static_cast<std::int32_t>(decoded.size()));
    Check(decoded == Bytes(data, data + size));
    return 0;
}
