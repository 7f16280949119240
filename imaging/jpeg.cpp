#include "imaging/jpeg.h"

#include <turbojpeg.h>

#include <fstream>

#include "imaging/pixels.h"

namespace korvane::imaging {

JpegReader::JpegReader() : handle_(tjInitDecompress()) {}

JpegReader::~JpegReader() {
    if (handle_ != nullptr)
        tjDestroy(handle_);
}

bool JpegReader::Read(const std::string& path, QSize box, QImage& into, std::uint64_t maxBytes,
                      std::string& why) {
    if (handle_ == nullptr) {
        why = "the JPEG decoder is not available";
        return false;
    }
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    if (size <= 0) {
        why = "the file cannot be read";
        return false;
    }
    file_.resize(static_cast<std::size_t>(size));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(file_.data()), size)) {
        why = "the file cannot be read";
        return false;
    }
    const auto length = static_cast<unsigned long>(file_.size());
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle_, file_.data(), length, &width, &height, &subsampling,
                            &colorspace) != 0) {
        why = tjGetErrorStr2(handle_);
        return false;
    }
    int outW = width, outH = height;
    if (box.isValid()) {
        const QSize atLeast = FitWithin(QSize(width, height), box.width(), box.height());
        int count = 0;
        const tjscalingfactor* factors = tjGetScalingFactors(&count);
        for (int i = 0; i < count; ++i) {
            const int w = TJSCALED(width, factors[i]), h = TJSCALED(height, factors[i]);
            if (w >= atLeast.width() && h >= atLeast.height() &&
                static_cast<std::int64_t>(w) * h < static_cast<std::int64_t>(outW) * outH) {
                outW = w;
                outH = h;
            }
        }
    }
    if (std::uint64_t{static_cast<unsigned>(outW)} * static_cast<unsigned>(outH) * 4 > maxBytes) {
        why = "the picture is too large";
        return false;
    }
    if (into.size() != QSize(outW, outH) || into.format() != QImage::Format_RGB32 ||
        into.isDetached() == false) {
        into = NewTrueColourImage(outW, outH);
        if (into.isNull()) {
            why = "not enough memory for the picture";
            return false;
        }
    }
    // 32-bit RGB in memory is B, G, R, 255 on a little-endian machine.
    const int format = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? TJPF_BGRX : TJPF_XRGB;
    if (tjDecompress2(handle_, file_.data(), length, into.bits(), outW,
                      static_cast<int>(into.bytesPerLine()), outH, format, 0) != 0 &&
        tjGetErrorCode(handle_) == TJERR_FATAL) {
        why = tjGetErrorStr2(handle_);
        into = QImage();
        return false;
    }
    return true;
}

}  // namespace korvane::imaging
