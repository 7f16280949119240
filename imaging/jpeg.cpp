#include "imaging/jpeg.h"

#include <turbojpeg.h>

#include <algorithm>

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

std::uint32_t Big16(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 8) | p[1];
}

// Frame headers: SOF0 to SOF15 but DHT (C4), JPG (C8) and DAC (CC).
bool IsFrameMarker(unsigned char m) {
    return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC;
}

std::uint64_t RoundUp(std::uint64_t value, std::uint64_t step) {
    return (value + step - 1) / step * step;
}

}  // namespace

JpegLayout ReadJpegLayout(const unsigned char* data, std::size_t size) {
    JpegLayout layout;
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return layout;
    struct Component {
        std::uint32_t h, v;
    };
    std::vector<Component> components;
    std::uint32_t width = 0, height = 0;
    std::size_t at = 2;
    while (at + 1 < size) {
        if (data[at] != 0xFF) {
            ++at;  // stray bytes between segments: libjpeg skips them too
            continue;
        }
        const unsigned char marker = data[at + 1];
        if (marker == 0xFF) {
            ++at;  // fill byte
            continue;
        }
        at += 2;
        if (marker == 0xD9)
            break;  // end of image: what follows is not decoded
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x00)
            continue;  // no length of their own
        if (at + 2 > size)
            break;
        const std::size_t length = Big16(data + at);
        if (length < 2 || at + length > size)
            break;
        const unsigned char* segment = data + at + 2;
        const std::size_t body = length - 2;
        if (IsFrameMarker(marker) && body >= 6 && components.empty()) {
            layout.progressive =
                marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            height = Big16(segment + 1);
            width = Big16(segment + 3);
            const std::size_t count = segment[5];
            for (std::size_t i = 0; i < count && 6 + 3 * i + 2 < body + 1; ++i) {
                const std::uint32_t factors = segment[6 + 3 * i + 1];
                components.push_back({std::max(1u, factors >> 4), std::max(1u, factors & 15u)});
            }
        }
        at += length;
        if (marker != 0xDA)
            continue;
        ++layout.scans;
        // The scan's coded data runs to the next marker that is not a stuffed zero or a restart.
        while (at + 1 < size && !(data[at] == 0xFF && data[at + 1] != 0x00 &&
                                  !(data[at + 1] >= 0xD0 && data[at + 1] <= 0xD7))) {
            ++at;
        }
    }
    if (components.empty() || width == 0 || height == 0)
        return layout;
    layout.valid = true;
    if (layout.progressive || layout.scans > 1) {
        std::uint32_t hMax = 1, vMax = 1;
        for (const Component& c : components) {
            hMax = std::max(hMax, c.h);
            vMax = std::max(vMax, c.v);
        }
        for (const Component& c : components) {
            // The blocks of each component, rounded up to whole MCUs as the decoder keeps them;
            // 64 coefficients of two bytes each.
            const std::uint64_t across =
                RoundUp((std::uint64_t{width} * c.h + 8 * hMax - 1) / (8 * hMax), c.h);
            const std::uint64_t down =
                RoundUp((std::uint64_t{height} * c.v + 8 * vMax - 1) / (8 * vMax), c.v);
            layout.coefficientBytes += across * down * 128;
        }
    }
    return layout;
}

bool JpegReader::Open(QIODevice& file, QSize& size, std::string& why) {
    size_ = QSize();
    layout_ = JpegLayout();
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
    layout_ = ReadJpegLayout(file_.data(), file_.size());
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

QSize JpegReader::ScaledSize(QSize atLeast) const {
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
    return {outW, outH};
}

std::uint64_t JpegReader::DecodeBytes(QSize out) const {
    return std::uint64_t{static_cast<unsigned>(out.width())} * static_cast<unsigned>(out.height()) *
               4 +
           layout_.coefficientBytes;
}

bool JpegReader::Affordable(QSize out, std::uint64_t maxBytes, std::string& why) const {
    if (layout_.scans > kMaxJpegScans) {
        why = "the picture has too many scans";
        return false;
    }
    if (DecodeBytes(out) > maxBytes) {
        why = "the picture is too large";
        return false;
    }
    return true;
}

bool JpegReader::Decode(QSize atLeast, QImage& into, std::uint64_t maxBytes, std::string& why) {
    if (!size_.isValid()) {
        why = "no picture is open";
        return false;
    }
    const QSize out = ScaledSize(atLeast);
    const int outW = out.width(), outH = out.height();
    if (!Affordable(QSize(outW, outH), maxBytes, why))
        return false;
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
