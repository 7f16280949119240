#pragma once

#include <QImage>
#include <cstdint>
#include <string>

namespace korvane::imaging {

// Reads a Targa file, with or without the optional footer most files lack, when its pixels take at
// most maxBytes. A null image when it cannot, with the reason in why.
QImage ReadTarga(const std::string& path, std::string& why, std::uint64_t maxBytes);

}  // namespace korvane::imaging
