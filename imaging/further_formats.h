#pragma once

#include <QImage>
#include <cstddef>
#include <string>

#include "imaging/colour.h"
#include "imaging/decoders.h"

// The decoders of the further formats (WebP, HEIF, AVIF, JPEG XL) and the colour management are a
// library of their own, which the imaging module carries inside it and loads the first time a
// picture needs one of them: a folder of JPEGs never maps libheif, libavif, libjxl, lcms or the
// dozens of libraries behind them. The library hands over one table of its functions.
namespace korvane::imaging {

struct FurtherFormats {
    std::size_t size;  // sizeof(FurtherFormats) on the library's side: the same header built both
    decltype(&DecodeHeif) decodeHeif;
    decltype(&IsAvif) isAvif;
    decltype(&DecodeAvif) decodeAvif;
    decltype(&DecodeJxl) decodeJxl;
    decltype(&ReadWebpHeader) readWebpHeader;
    decltype(&DecodeWebp) decodeWebp;
    decltype(&SetTargetProfile) setTargetProfile;
    decltype(&ConvertToTarget) convertToTarget;
    decltype(&CmykToTarget) cmykToTarget;
};

// The further library's one export.
using FurtherFormatsEntry = const FurtherFormats* (*)();
inline constexpr const char* kFurtherFormatsEntry = "KorvaneFurtherFormats";

// The table, the library loaded on the first call (from any thread, once per process). nullptr
// where this build carries no such library (why then empty) or it cannot be loaded (why says why).
const FurtherFormats* Further(std::string& why);

// What the imaging module asks of colour management: the library is loaded only for a picture
// that needs it.
// The screen's profile (empty: sRGB), kept here until the library is there.
void SetScreenColours(const std::string& icc);
// A picture carrying the profile icc, brought to the screen's colours (nothing when icc is empty).
void ToScreenColours(QImage& image, const std::string& icc);
// CMYK samples into opaque RGB in the screen's colours (through icc where it is a CMYK profile).
void CmykToScreen(QImage& image, const std::string& icc, bool inverted);

}  // namespace korvane::imaging
