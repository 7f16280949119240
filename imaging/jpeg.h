#pragma once

#include <QIODevice>
#include <QImage>
#include <QSize>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace korvane::imaging {

// What a JPEG's markers tell before anything is decoded: enough to know what decoding it costs.
struct JpegLayout {
    bool valid = false;        // a start of image and a frame header were found
    bool progressive = false;  // a progressive frame
    int scans = 0;             // start-of-scan markers up to the end of the image
    // Bytes of coefficients the decoder holds for the whole picture when the picture comes in
    // more than one scan (progressive, or one component per scan): it must keep every block
    // until the last scan, whatever the scale it decodes at.
    std::uint64_t coefficientBytes = 0;
    // The ICC profile its APP2 segments carry, whole (empty when there is none, or a piece of it
    // is missing).
    std::string icc;
};

// Reads the markers of a JPEG file in memory (no decoding; cost linear in the size).
JpegLayout ReadJpegLayout(const unsigned char* data, std::size_t size);

// More scans than any encoder writes: each scan is a pass over every block of the picture, so a
// file of thousands of tiny scans costs minutes of decoding from a few hundred kilobytes.
inline constexpr int kMaxJpegScans = 100;

// JPEG straight through libjpeg-turbo into 32-bit pixels, with the decoder and the file buffer kept
// from picture to picture.
class JpegReader {
  public:
    JpegReader();
    ~JpegReader();
    JpegReader(const JpegReader&) = delete;
    JpegReader& operator=(const JpegReader&) = delete;

    // Reads the file and its header: the picture's stored size (before any EXIF turn). Nothing is
    // decoded yet. A file larger than any JPEG of an allowed picture is refused unread.
    bool Open(QIODevice& file, QSize& size, std::string& why);

    // Decodes the opened picture at the smallest scale the DCT offers whose size still covers
    // atLeast (in full when atLeast is not valid). Decodes into `into` when it has the right size
    // and nobody else holds it, else into a new image there. The decoder's memory (the pixels,
    // and the coefficients a picture in several scans needs) stays within maxBytes, and a picture
    // of more than kMaxJpegScans scans is refused. False with the reason in why.
    bool Decode(QSize atLeast, QImage& into, std::uint64_t maxBytes, std::string& why);

    // Whether decoding the file last opened (even one the header read refused) into a picture of
    // size out stays within maxBytes of memory and kMaxJpegScans scans; why not, when not. For
    // another decoder of the same file (which keeps the same coefficients).
    bool Affordable(QSize out, std::uint64_t maxBytes, std::string& why) const;

    // The ICC profile of the colours the decoded picture is in; empty for none (sRGB). A CMYK
    // picture comes out of Decode in the screen's colours already: none.
    const std::string& IccProfile() const { return cmyk_ ? kNoProfile : layout_.icc; }

    // A decode under way ends, failing, once *cancel is true (set from another thread).
    void SetCancel(const std::atomic<bool>* cancel) { cancel_ = cancel; }

    // The size Decode(atLeast) decodes the opened picture at, and the bytes it needs for that.
    QSize ScaledSize(QSize atLeast) const;
    std::uint64_t DecodeBytes(QSize out) const;

    // Gives back the file buffer when it is large; a small one stays for the next picture.
    void Release();

  private:
    // The DCT scale num/denom whose size covers atLeast, smallest first.
    struct Scale {
        int num, denom;
        QSize size;
    };
    Scale ChooseScale(QSize atLeast) const;

    void* handle_ = nullptr;
    const std::atomic<bool>* cancel_ = nullptr;
    std::vector<unsigned char> file_;
    std::vector<unsigned char*> rows_;  // where each row of the picture being decoded goes
    QSize size_;
    JpegLayout layout_;
    bool cmyk_ = false;  // the file last opened holds CMYK (or YCCK) samples
    static inline const std::string kNoProfile;
};

}  // namespace korvane::imaging
