#include <avif/avif.h>

#include <QTransform>
#include <algorithm>
#include <cstring>
#include <memory>

#include "imaging/c_handle.h"
#include "imaging/decoders.h"

namespace korvane::imaging {

namespace {

std::uint32_t BigEndian32(const unsigned char* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

// The crop, turn and mirror the file defines ('clap', 'irot', then 'imir'), applied once: an EXIF
// orientation in the same file describes the picture before them and is left alone.
QImage Transformed(QImage image, const avifImage& decoded) {
    if ((decoded.transformFlags & AVIF_TRANSFORM_CLAP) != 0) {
        avifCropRect crop;
        avifDiagnostics diagnostics;
        if (avifCropRectConvertCleanApertureBox(&crop, &decoded.clap, decoded.width, decoded.height,
                                                decoded.yuvFormat, &diagnostics)) {
            image = image.copy(static_cast<int>(crop.x), static_cast<int>(crop.y),
                               static_cast<int>(crop.width), static_cast<int>(crop.height));
        }
    }
    if ((decoded.transformFlags & AVIF_TRANSFORM_IROT) != 0 && decoded.irot.angle % 4 != 0) {
        // Anticlockwise in quarters; QTransform turns clockwise on screen for a positive angle.
        image = image.transformed(QTransform().rotate(-90.0 * (decoded.irot.angle % 4)));
    }
    if ((decoded.transformFlags & AVIF_TRANSFORM_IMIR) != 0) {
        // 0: top and bottom exchanged; 1: left and right.
        image = decoded.imir.mode == 0 ? image.mirrored(false, true) : image.mirrored(true, false);
    }
    return image;
}

}  // namespace

bool IsAvif(const unsigned char* data, std::size_t size) {
    // The file type box: its major brand and compatible brands. An AV1 picture names avif or avis
    // and no HEVC brand.
    if (size < 16 || std::memcmp(data + 4, "ftyp", 4) != 0)
        return false;
    const std::size_t box = std::min<std::size_t>(BigEndian32(data), size);
    bool av1 = false;
    for (std::size_t at = 8; at + 4 <= box; at += at == 8 ? 8 : 4) {
        const unsigned char* brand = data + at;
        if (std::memcmp(brand, "avif", 4) == 0 || std::memcmp(brand, "avis", 4) == 0)
            av1 = true;
        for (const char* hevc : {"heic", "heix", "heim", "heis", "hevc", "hevx"}) {
            if (std::memcmp(brand, hevc, 4) == 0)
                return false;
        }
    }
    return av1;
}

// What the decode needs at once: the picture at 32 bits, and the decoder's planes at 1 or 2 bytes
// a sample, twice (dav1d's frame, and libavif's image of it). A file whose header claims a size
// within the pixel budget can need more than the memory budget this way (196 megapixels: 1.3 GB).
std::uint64_t DecodeBytes(const avifImage& header, bool alpha) {
    const std::uint64_t pixels = std::uint64_t{header.width} * header.height;
    std::uint64_t samples = pixels;
    switch (header.yuvFormat) {
        case AVIF_PIXEL_FORMAT_YUV444:
            samples += 2 * pixels;
            break;
        case AVIF_PIXEL_FORMAT_YUV422:
            samples += pixels;
            break;
        case AVIF_PIXEL_FORMAT_YUV400:
            break;
        default:  // 4:2:0, and what the header leaves unsaid
            samples += pixels / 2 + 1;
            break;
    }
    if (alpha)
        samples += pixels;
    const std::uint64_t sampleBytes = header.depth > 8 ? 2 : 1;
    return pixels * 4 + 2 * samples * sampleBytes;
}

bool DecodeAvif(const unsigned char* data, std::size_t size, std::uint64_t maxPixels,
                const Proceed& proceed, Decoded& out, std::string& why) {
    const CHandle<avifDecoder, avifDecoderDestroy> decoder(avifDecoderCreate());
    if (!decoder) {
        why = "not enough memory for the picture";
        return false;
    }
    // Both cores (dav1d where libavif has it, its fastest decoder); the pixel budget holds for
    // the picture as a whole and for a grid's tiles put together, and is checked before anything
    // large is allocated. Files that leave out a property the standard asks for are read as
    // other viewers read them.
    decoder->maxThreads = 2;
    decoder->imageSizeLimit = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(maxPixels, AVIF_DEFAULT_IMAGE_SIZE_LIMIT));
    decoder->strictFlags = AVIF_STRICT_DISABLED;
    decoder->ignoreExif = AVIF_TRUE;
    decoder->ignoreXMP = AVIF_TRUE;
    const auto failed = [&why](avifResult result) {
        if (result == AVIF_RESULT_OK)
            return false;
        why = std::string("the AVIF data is damaged (") + avifResultToString(result) + ")";
        return true;
    };
    if (failed(avifDecoderSetIOMemory(decoder.get(), data, size)) ||
        failed(avifDecoderParse(decoder.get()))) {
        return false;
    }
    const avifImage& header = *decoder->image;
    const int width = static_cast<int>(header.width);
    const int height = static_cast<int>(header.height);
    if (width <= 0 || height <= 0) {
        why = "the picture has no size";
        return false;
    }
    if (std::uint64_t{header.width} * header.height > maxPixels ||
        DecodeBytes(header, decoder->alphaPresent) > maxPixels * 4) {
        why = "the picture is too large";
        return false;
    }
    if (!proceed(QSize(width, height))) {
        why = "the decoding was cancelled";
        return false;
    }
    // The first frame of an animation.
    if (failed(avifDecoderNextImage(decoder.get())))
        return false;
    const avifImage& decoded = *decoder->image;
    if (decoded.width != header.width || decoded.height != header.height) {
        why = "the AVIF data is damaged";
        return false;
    }
    const bool alpha = decoded.alphaPlane != nullptr;
    QImage image(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull()) {
        why = "not enough memory for the picture";
        return false;
    }
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, &decoded);
    // QImage's 32-bit formats are B, G, R, A in memory on a little-endian machine.
    rgb.format = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? AVIF_RGB_FORMAT_BGRA : AVIF_RGB_FORMAT_ARGB;
    rgb.depth = 8;  // 10- and 12-bit pictures come as 8 bits
    rgb.ignoreAlpha = alpha ? AVIF_FALSE : AVIF_TRUE;
    rgb.pixels = image.bits();
    rgb.rowBytes = static_cast<std::uint32_t>(image.bytesPerLine());
    if (!alpha)
        image.fill(0xFF000000);  // the alpha bytes the conversion leaves alone
    if (failed(avifImageYUVToRGB(&decoded, &rgb)))
        return false;
    if (decoded.icc.size > 0)
        out.icc.assign(reinterpret_cast<const char*>(decoded.icc.data), decoded.icc.size);
    out.image = Transformed(std::move(image), decoded);
    return true;
}

}  // namespace korvane::imaging
