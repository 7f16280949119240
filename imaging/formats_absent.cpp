// The Windows build: its libraries are built from source for it, and the decoders of the further
// formats and the colour management are not among them. Those files are refused by name, and
// colours are shown as they are stored.
#include "imaging/colour.h"
#include "imaging/decoders.h"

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

}  // namespace korvane::imaging
