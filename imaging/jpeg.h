#pragma once

#include <QIODevice>
#include <QImage>
#include <QSize>
#include <cstdint>
#include <string>
#include <vector>

namespace korvane::imaging {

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
    // and nobody else holds it, else into a new image there. The largest picture taken is maxBytes
    // of pixels. False with the reason in why.
    bool Decode(QSize atLeast, QImage& into, std::uint64_t maxBytes, std::string& why);

    // Gives back the file buffer when it is large; a small one stays for the next picture.
    void Release();

  private:
    void* handle_ = nullptr;
    std::vector<unsigned char> file_;
    QSize size_;
};

}  // namespace korvane::imaging
