#pragma once

#include <QIODevice>
#include <QImage>
#include <QImageIOHandler>
#include <QSize>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The decoders of the formats Qt does not read well itself: HEIF (libheif), AVIF (libavif), JPEG XL
// (libjxl) and WebP (libwebp). Each reads a whole file from memory, refuses a picture over the
// pixel budget from its header before anything large is allocated, applies the orientation its
// format defines (once), brings deeper samples down to 8 bits, and keeps only the first frame of
// an animation. Pictures come out as 32-bit RGB (ARGB32, not premultiplied, where they have alpha).
namespace korvane::imaging {

enum class FileKind { Other, Heif, Jxl, WebP };

// No coded picture within the pixel budget comes near this size on disk.
inline constexpr qint64 kMaxCodedFileBytes = qint64{512} << 20;

// What a file's first bytes (at least 16 of them, where it has so many) say it is.
FileKind KindOf(const unsigned char* head, std::size_t size);

// A picture and the ICC profile that describes its colours (empty: sRGB).
struct Decoded {
    QImage image;
    std::string icc;
};

// Told the picture's size once the header is read and the size is within the budget, before the
// pixels are decoded; false stops the decoding there (why: "the decoding was cancelled").
using Proceed = std::function<bool(QSize)>;

// Makes libheif decode HEVC with libde265 on worker threads (imaging/hevc.cpp). Once, before the
// first HEIF picture.
void RegisterHevcDecoder();

bool DecodeHeif(const unsigned char* data, std::size_t size, std::uint64_t maxPixels,
                const Proceed& proceed, Decoded& out, std::string& why);
// An AVIF file (an AV1 picture in HEIF), which libavif decodes; other HEIF files go to libheif.
bool IsAvif(const unsigned char* data, std::size_t size);
bool DecodeAvif(const unsigned char* data, std::size_t size, std::uint64_t maxPixels,
                const Proceed& proceed, Decoded& out, std::string& why);
bool DecodeJxl(const unsigned char* data, std::size_t size, std::uint64_t maxPixels,
               const Proceed& proceed, Decoded& out, std::string& why);

// WebP decodes at a reduced size of its own: its header is read first.
struct WebpHeader {
    QSize stored;  // as stored, before the EXIF turn
    bool alpha = false;
    bool animated = false;
    QImageIOHandler::Transformations turn = QImageIOHandler::TransformationNone;
    std::string icc;
};
bool ReadWebpHeader(const unsigned char* data, std::size_t size, WebpHeader& header,
                    std::string& why);
// Decodes at exactly scaled (as stored; the whole picture when scaled is not valid). The turn is
// the caller's.
bool DecodeWebp(const unsigned char* data, std::size_t size, const WebpHeader& header, QSize scaled,
                QImage& out, std::string& why);

// Reads the whole of file (from its start) into bytes, whose room is kept from file to file. A file
// larger than any picture the module takes is refused unread.
bool ReadWholeFile(QIODevice& file, std::vector<unsigned char>& bytes, std::string& why);

// The turn an EXIF block (a TIFF header first, or "Exif\0\0" before it) asks for.
QImageIOHandler::Transformations ExifTurn(const unsigned char* data, std::size_t size);

// A picture of the given size for the decoders to fill: RGB32, or ARGB32 with alpha. Null when
// memory runs out.
QImage NewPicture(int width, int height, bool alpha);

// Red and blue of every pixel swapped (RGBA bytes into the B, G, R, A order of 32-bit RGB); alpha
// set opaque when the picture has none.
void RgbaToArgb(QImage& image);

}  // namespace korvane::imaging
