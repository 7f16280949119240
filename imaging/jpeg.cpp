#include "imaging/jpeg.h"

#include <turbojpeg.h>
// jpeglib.h needs the standard definitions first.
#include <jpeglib.h>
#include <cstdio>

#include <csetjmp>
#include <cstring>

#include <algorithm>

#include "imaging/decoders.h"
#include "imaging/further_formats.h"
#include "imaging/pixels.h"

namespace korvane::imaging {

JpegReader::JpegReader() : handle_(tjInitDecompress()) {}

JpegReader::~JpegReader() {
    if (handle_ != nullptr)
        tjDestroy(handle_);
}

namespace {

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
    std::vector<std::string> iccPieces;  // by sequence number, from 1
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
        static constexpr char kIcc[] = "ICC_PROFILE";  // with its NUL: 12 bytes
        if (marker == 0xE2 && body > 14 && std::memcmp(segment, kIcc, sizeof kIcc) == 0) {
            const std::size_t sequence = segment[12], count = segment[13];
            if (iccPieces.size() != count)
                iccPieces.assign(count, std::string());
            if (sequence >= 1 && sequence <= count)
                iccPieces[sequence - 1].assign(reinterpret_cast<const char*>(segment) + 14,
                                               body - 14);
        }
        at += length;
        if (marker != 0xDA)
            continue;
        ++layout.scans;
        // The scan's coded data runs to the next marker that is not a stuffed zero or a restart
        // (megabytes of a photo: found by memchr, not byte by byte).
        while (at + 1 < size) {
            const void* ff = std::memchr(data + at, 0xFF, size - at - 1);
            if (ff == nullptr) {
                at = size;
                break;
            }
            at = static_cast<std::size_t>(static_cast<const unsigned char*>(ff) - data);
            const unsigned char next = data[at + 1];
            if (next != 0x00 && !(next >= 0xD0 && next <= 0xD7))
                break;
            ++at;
        }
    }
    if (components.empty() || width == 0 || height == 0)
        return layout;
    layout.valid = true;
    if (std::none_of(iccPieces.begin(), iccPieces.end(),
                     [](const std::string& piece) { return piece.empty(); })) {
        for (const std::string& piece : iccPieces)
            layout.icc += piece;
    }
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
    cmyk_ = false;
    if (handle_ == nullptr) {
        why = "the JPEG decoder is not available";
        return false;
    }
    if (!ReadWholeFile(file, file_, why))
        return false;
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
    cmyk_ = colorspace == TJCS_CMYK || colorspace == TJCS_YCCK;
    size = size_ = QSize(width, height);
    return true;
}

JpegReader::Scale JpegReader::ChooseScale(QSize atLeast) const {
    Scale scale{1, 1, size_};
    if (atLeast.isValid()) {
        int count = 0;
        const tjscalingfactor* factors = tjGetScalingFactors(&count);
        for (int i = 0; i < count; ++i) {
            const QSize size(TJSCALED(size_.width(), factors[i]),
                             TJSCALED(size_.height(), factors[i]));
            if (size.width() >= atLeast.width() && size.height() >= atLeast.height() &&
                static_cast<std::int64_t>(size.width()) * size.height() <
                    static_cast<std::int64_t>(scale.size.width()) * scale.size.height()) {
                scale = {factors[i].num, factors[i].denom, size};
            }
        }
    }
    return scale;
}

QSize JpegReader::ScaledSize(QSize atLeast) const {
    return ChooseScale(atLeast).size;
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

namespace {

// libjpeg reports a fatal error by calling error_exit, which must not return: it jumps back to
// the decode, with the decoder's words for it. The jump crosses libjpeg's C frames only.
struct ErrorExit {
    jpeg_error_mgr manager;
    std::jmp_buf back;
    char message[JMSG_LENGTH_MAX];
};

// Between the steps of its passes libjpeg asks how things stand: a decode nobody wants any more
// (the picture prepared ahead that the next command will not show) ends there.
struct CancelCheck {
    jpeg_progress_mgr manager;
    const std::atomic<bool>* cancel;
};

[[noreturn]] void JumpBack(j_common_ptr decoder) {
    auto* error = reinterpret_cast<ErrorExit*>(decoder->err);
    (*decoder->err->format_message)(decoder, error->message);
    std::longjmp(error->back, 1);
}

void KeepQuiet(j_common_ptr, int) {
    // Warnings (corrupt data, a file cut short) are not failures: what is there is shown.
}

void CheckCancel(j_common_ptr decoder) {
    const auto* check = reinterpret_cast<const CancelCheck*>(decoder->progress);
    if (check->cancel != nullptr && check->cancel->load(std::memory_order_relaxed)) {
        auto* error = reinterpret_cast<ErrorExit*>(decoder->err);
        std::snprintf(error->message, sizeof error->message, "%s", "the decoding was cancelled");
        std::longjmp(error->back, 1);
    }
}

// What the decoded rows hold.
struct Decoded4 {
    bool cmyk = false;      // C, M, Y, K samples (else B, G, R, X)
    bool inverted = false;  // CMYK stored inverted, as Adobe's encoders do (their APP14 marker)
};

// Decodes data at num/denom of its size into rows of 32-bit pixels (B, G, R, X in memory on a
// little-endian machine; CMYK pictures as their C, M, Y, K samples) that must be exactly width x
// height. Plain C data only from here to the end: a jump back skips no destructor.
bool DecodeInto(const unsigned char* data, std::size_t size, int num, int denom, JSAMPROW* rows,
                int width, int height, const std::atomic<bool>* cancel, Decoded4& got,
                char (&why)[JMSG_LENGTH_MAX]) {
    jpeg_decompress_struct decoder{};
    ErrorExit error{};
    CancelCheck check{};
    decoder.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = JumpBack;
    error.manager.emit_message = KeepQuiet;
    if (setjmp(error.back) != 0) {
        std::memcpy(why, error.message, sizeof why);
        jpeg_destroy_decompress(&decoder);
        return false;
    }
    jpeg_create_decompress(&decoder);
    check.manager.progress_monitor = CheckCancel;
    check.cancel = cancel;
    decoder.progress = &check.manager;
    jpeg_mem_src(&decoder, data, static_cast<unsigned long>(size));
    jpeg_read_header(&decoder, TRUE);
    // libjpeg turns no CMYK into RGB: its samples come out as they are, for the colour module.
    got.cmyk = decoder.jpeg_color_space == JCS_CMYK || decoder.jpeg_color_space == JCS_YCCK;
    got.inverted = got.cmyk && decoder.saw_Adobe_marker;
    decoder.out_color_space = got.cmyk                                        ? JCS_CMYK
                              : QSysInfo::ByteOrder == QSysInfo::LittleEndian ? JCS_EXT_BGRX
                                                                              : JCS_EXT_XRGB;
    decoder.scale_num = static_cast<unsigned>(num);
    decoder.scale_denom = static_cast<unsigned>(denom);
    jpeg_start_decompress(&decoder);
    if (decoder.output_width != static_cast<JDIMENSION>(width) ||
        decoder.output_height != static_cast<JDIMENSION>(height)) {
        std::snprintf(why, sizeof why, "%s", "the picture's size changed while it was read");
        jpeg_destroy_decompress(&decoder);
        return false;
    }
    // As many rows a call as the decoder takes, as TurboJPEG does.
    while (decoder.output_scanline < decoder.output_height) {
        jpeg_read_scanlines(&decoder, rows + decoder.output_scanline,
                            decoder.output_height - decoder.output_scanline);
    }
    jpeg_finish_decompress(&decoder);
    jpeg_destroy_decompress(&decoder);
    return true;
}

}  // namespace

bool JpegReader::Decode(QSize atLeast, QImage& into, std::uint64_t maxBytes, std::string& why) {
    if (!size_.isValid()) {
        why = "no picture is open";
        return false;
    }
    const Scale scale = ChooseScale(atLeast);
    const int outW = scale.size.width(), outH = scale.size.height();
    if (!Affordable(scale.size, maxBytes, why))
        return false;
    if (into.size() != QSize(outW, outH) || into.format() != QImage::Format_RGB32 ||
        !into.isDetached()) {
        into = NewTrueColourImage(outW, outH);
        if (into.isNull()) {
            why = "not enough memory for the picture";
            return false;
        }
    }
    rows_.resize(static_cast<std::size_t>(outH));
    for (int y = 0; y < outH; ++y)
        rows_[static_cast<std::size_t>(y)] = into.scanLine(y);
    char reason[JMSG_LENGTH_MAX] = {};
    Decoded4 got;
    if (!DecodeInto(file_.data(), file_.size(), scale.num, scale.denom, rows_.data(), outW, outH,
                    cancel_, got, reason)) {
        why = reason;
        into = QImage();
        return false;
    }
    if (got.cmyk)
        CmykToScreen(into, layout_.icc, got.inverted);
    return true;
}

void JpegReader::Release() {
    if (file_.capacity() > kKeptBufferBytes) {
        std::vector<unsigned char>().swap(file_);
        size_ = QSize();
    }
}

}  // namespace korvane::imaging
