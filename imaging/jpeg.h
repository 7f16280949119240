#pragma once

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

    // Decodes path. With a valid box, at the smallest scale the DCT offers whose size still covers
    // the picture's fit in the box (the caller reduces the rest of the way). Decodes into `into`
    // when it has the right size and nobody else holds it, else into a new image there. The largest
    // picture taken is maxBytes of pixels. False with the reason in why.
    bool Read(const std::string& path, QSize box, QImage& into, std::uint64_t maxBytes,
              std::string& why);

  private:
    void* handle_ = nullptr;
    std::vector<unsigned char> file_;
};

}  // namespace korvane::imaging
