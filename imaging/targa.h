#pragma once

#include <QImage>
#include <cstdint>
#include <string>

namespace korvane::imaging {

// Reads a Targa file, with or without the optional footer most files lack, when it has at most
// maxPixels. The picture is the decoder's own buffer (no copy); pixels the file lacks are black.
// A null image when it cannot, with the reason in why.
QImage ReadTarga(const std::string& path, std::string& why, std::uint64_t maxPixels);

}  // namespace korvane::imaging
