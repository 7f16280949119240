#include "imaging/jpeg.h"

#include <turbojpeg.h>

#include "imaging/pixels.h"

namespace korvane::imaging {

JpegReader::JpegReader() : handle_(tjInitDecompress()) {}

JpegReader::~JpegReader() {
    if (handle_ != nullptr)
        tjDestroy(handle_);
}

namespace {

// No JPEG of a picture the component takes comes near this; a larger file (a sparse one, say) is
// not read at all.
constexpr qint64 kMaxFileBytes = qint64{512} << 20;
constexpr std::size_t kKeptBufferBytes = std::size_t{64} << 20;

}  // namespace

bool JpegReader::Open(QIODevice& file, QSize& size, std::string& why) {
    size_ = QSize();
    if (handle_ == nullptr) {
        why = "the JPEG decoder is not available";
        return false;
    }
    const qint64 length = file.size();
    if (length <= 0) {
        why = "the file is empty";
        return false;
    }
    if (length > kMaxFileBytes) {
        why = "the file is too large for a picture";
        return false;
    }
    file_.resize(static_cast<std::size_t>(length));
    if (!file.seek(0) || file.read(reinterpret_cast<char*>(file_.data()), length) != length) {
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

void JpegReader::Release() {
    if (file_.capacity() > kKeptBufferBytes) {
        std::vector<unsigned char>().swap(file_);
        size_ = QSize();
    }
}

}  // namespace korvane::imaging
