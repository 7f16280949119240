#pragma once

#include <QImage>
#include <QSize>
#include <cstdint>
#include <cstdlib>

// The memory budget every way into the imaging module keeps to.
namespace korvane::imaging {

// A picture of up to 200 megapixels loads (a 100-megapixel photo needs 400 MB at 32 bits); a
// larger one fails before anything large is allocated.
inline constexpr std::uint64_t kMaxPixels = 200'000'000;
inline constexpr std::uint64_t kMaxPixelBytes = kMaxPixels * 4;
// Qt's readers allocate their image in one piece; a little beyond the budget's pixels for the row
// padding of odd sizes.
inline constexpr int kAllocationLimitMb = static_cast<int>((kMaxPixelBytes >> 20) + 16);
// Buffers kept from picture to picture for reuse (first touch of fresh memory costs more than the
// decoding here); a larger one is given back once its picture is shown.
inline constexpr qsizetype kKeptBufferBytes = qsizetype{256} << 20;

inline std::uint64_t PixelBytes(QSize size) {
    return std::uint64_t{static_cast<unsigned>(std::abs(size.width()))} *
           static_cast<unsigned>(std::abs(size.height())) * 4;
}

// A top-down BMP reports a negative height.
inline bool TooLarge(QSize size) {
    return PixelBytes(size) / 4 > kMaxPixels;
}

// What a reader asks of the object it decodes for.
class DecodeBudget {
  public:
    virtual ~DecodeBudget() = default;
    // Before work that needs bytes of memory at once: a large picture waits until no other object
    // holds one.
    virtual void Claim(std::uint64_t bytes) = 0;
    // The load under way is no longer wanted.
    virtual bool Cancelled() const = 0;
};

}  // namespace korvane::imaging
