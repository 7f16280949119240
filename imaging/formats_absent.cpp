// The Windows build: its libraries are built from source for it, and the decoders of the further
// formats and the colour management are not among them. Those files are refused by name, and
// colours are shown as they are stored (CMYK by the usual rule).
#include "imaging/colour.h"
#include "imaging/decoders.h"
#include "imaging/pixels.h"

namespace korvane::imaging {

namespace {
bool NotRead(const char* format, std::string& why) {
    why = std::string("this build does not read ") + format;
    return false;
}
}  // namespace

bool DecodeHeif(const unsigned char*, std::size_t, std::uint64_t, const Proceed&, Decoded&,
                std::string& why) {
    return NotRead("HEIF or AVIF", why);
}
bool IsAvif(const unsigned char*, std::size_t) {
    return false;
}
bool DecodeAvif(const unsigned char*, std::size_t, std::uint64_t, const Proceed&, Decoded&,
                std::string& why) {
    return NotRead("HEIF or AVIF", why);
}
bool DecodeJxl(const unsigned char*, std::size_t, std::uint64_t, const Proceed&, Decoded&,
               std::string& why) {
    return NotRead("JPEG XL", why);
}
bool ReadWebpHeader(const unsigned char*, std::size_t, WebpHeader&, std::string& why) {
    return NotRead("WebP", why);
}
bool DecodeWebp(const unsigned char*, std::size_t, const WebpHeader&, QSize, QImage&,
                std::string& why) {
    return NotRead("WebP", why);
}
void SetTargetProfile(const std::string&) {}
void ConvertToTarget(QImage&, const std::string&) {}
void CmykToTarget(QImage& image, const std::string&, bool inverted) {
    if (image.depth() != 32)
        return;
    for (int y = 0; y < image.height(); ++y)
        CmykRowToRgb(image.scanLine(y), image.width(), inverted);
}

}  // namespace korvane::imaging
