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

bool JpegReader::Open(const std::string& path, QSize& size, std::string& why) {
    size_ = QSize();
    if (handle_ == nullptr) {
        why = "the JPEG decoder is not available";
        return false;
    }
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff length = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    if (length <= 0) {
        why = "the file cannot be read";
        return false;
    }
    file_.resize(static_cast<std::size_t>(length));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(file_.data()), length)) {
        why = "the file cannot be read";
        return false;
    }
    int width = 0, height = 0, subsampling = 0, colorspace = 0;
    if (tjDecompressHeader3(handle_, file_.data(), static_cast<unsigned long>(file_.size()), &width,
                            &height, &subsampling, &colorspace) != 0) {
        why = tjGetErrorStr2(handle_);
        return false;
    }
    if (width < 1 || height < 1) {
        why = "the picture has no size";
        return false;
    }
    size = size_ = QSize(width, height);
    return true;
}

bool JpegReader::Decode(QSize atLeast, QImage& into, std::uint64_t maxBytes, std::string& why) {
    if (!size_.isValid()) {
        why = "no picture is open";
        return false;
    }
    int outW = size_.width(), outH = size_.height();
    if (atLeast.isValid()) {
        int count = 0;
        const tjscalingfactor* factors = tjGetScalingFactors(&count);
        for (int i = 0; i < count; ++i) {
            const int w = TJSCALED(size_.width(), factors[i]),
                      h = TJSCALED(size_.height(), factors[i]);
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
        !into.isDetached()) {
        into = NewTrueColourImage(outW, outH);
        if (into.isNull()) {
            why = "not enough memory for the picture";
            return false;
        }
    }
    // 32-bit RGB in memory is B, G, R, 255 on a little-endian machine.
    const int format = QSysInfo::ByteOrder == QSysInfo::LittleEndian ? TJPF_BGRX : TJPF_XRGB;
    if (tjDecompress2(handle_, file_.data(), static_cast<unsigned long>(file_.size()), into.bits(),
                      outW, static_cast<int>(into.bytesPerLine()), outH, format, 0) != 0 &&
        tjGetErrorCode(handle_) == TJERR_FATAL) {
        why = tjGetErrorStr2(handle_);
        into = QImage();
        return false;
    }
    return true;
}

}  // namespace korvane::imaging
