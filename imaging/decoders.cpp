/*
 * Groundwork for decoding pictures from memory: telling a format by its leading bytes, loading a
 * file whole, reading the orientation out of an Exif block, and making a 32-bit image whose bytes
 * can be reordered for Qt. The functions share no state. Failure comes back as a value:
 * FileKind::Other, false with a reason in why, TransformationNone or a null image. RgbaToArgb
 * relies on the image's format, which NewPicture sets, to tell whether the fourth byte is alpha.
 */
#include "imaging/decoders.h"

#include <cstring>

#include "imaging/pixels.h"

namespace korvane::imaging {

FileKind KindOf(const unsigned char* head, std::size_t size) {
    if (size >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WEBP", 4) == 0)
        return FileKind::WebP;
    // A bare JPEG XL codestream, or the container's signature box.
    static constexpr unsigned char kJxlBox[] = {0, 0, 0, 12, 'J', 'X', 'L', ' ', 13, 10, 0x87, 10};
    if ((size >= 2 && head[0] == 0xFF && head[1] == 0x0A) ||
        (size >= sizeof kJxlBox && std::memcmp(head, kJxlBox, sizeof kJxlBox) == 0)) {
        return FileKind::Jxl;
    }
    // An ISO base media file whose first box is a file type box naming a HEIF or AVIF brand.
    if (size >= 12 && std::memcmp(head + 4, "ftyp", 4) == 0) {
        static constexpr const char* kBrands[] = {"heic", "heix", "heim", "heis", "hevc",
                                                  "hevx", "mif1", "msf1", "avif", "avis"};
        // Only the major brand at offset 8 counts; the compatible brands after it are not looked
        // at.
        for (const char* brand : kBrands) {
            if (std::memcmp(head + 8, brand, 4) == 0)
                return FileKind::Heif;
        }
    }
    return FileKind::Other;
}

bool ReadWholeFile(QIODevice& file, std::vector<unsigned char>& bytes, std::string& why) {
    // A larger one (a sparse file, say) is not read at all.
    const qint64 length = file.size();
    if (length <= 0) {
        why = "the file is empty";
        return false;
    }
    if (length > kMaxCodedFileBytes) {
        why = "the file is too large for a picture";
        return false;
    }
    bytes.resize(static_cast<std::size_t>(length));
    // The rewind makes the result independent of earlier reads. A short read fails too, and bytes
    // then keeps its full length, so its contents count only on true.
    if (!file.seek(0) || file.read(reinterpret_cast<char*>(bytes.data()), length) != length) {
        why = "the file cannot be read";
        return false;
    }
    return true;
}

QImageIOHandler::Transformations ExifTurn(const unsigned char* data, std::size_t size) {
    using T = QImageIOHandler;
    // Offsets inside the block count from the byte-order mark, so an optional prefix is stepped
    // over first.
    if (size >= 6 && std::memcmp(data, "Exif\0\0", 6) == 0) {
        data += 6;
        size -= 6;
    }
    if (size < 8)
        return T::TransformationNone;
    const bool little = data[0] == 'I' && data[1] == 'I';
    if (!little && !(data[0] == 'M' && data[1] == 'M'))
        return T::TransformationNone;
    const auto u16 = [&](std::size_t at) -> std::uint32_t {
        return little ? data[at] | data[at + 1] << 8 : data[at] << 8 | data[at + 1];
    };
    const auto u32 = [&](std::size_t at) -> std::uint32_t {
        return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
    };
    const std::uint32_t ifd = u32(4);
    // Keeps the two-byte entry count inside the data; size is at least 8 here, so the subtraction
    // cannot wrap.
    if (ifd > size - 2)
        return T::TransformationNone;
    const std::uint32_t entries = u16(ifd);
    for (std::uint32_t i = 0; i < entries; ++i) {
        // Entries of 12 bytes follow the count: with ifd 8, they start at 10, 22, 34.
        const std::size_t at = ifd + 2 + std::size_t{12} * i;
        if (at + 12 > size)
            break;
        if (u16(at) != 0x0112)
            continue;
        // A 16-bit value fills the first two bytes of the value field in either byte order.
        switch (u16(at + 8)) {
            case 2:
                return T::TransformationMirror;
            case 3:
                return T::TransformationRotate180;
            case 4:
                return T::TransformationFlip;
            case 5:
                return T::TransformationFlipAndRotate90;
            case 6:
                return T::TransformationRotate90;
            case 7:
                return T::TransformationMirrorAndRotate90;
            case 8:
                return T::TransformationRotate270;
            default:
                return T::TransformationNone;
        }
    }
    return T::TransformationNone;
}

QImage NewPicture(int width, int height, bool alpha) {
    QImage image = NewTrueColourImage(width, height);
    // Relabels the format without touching pixels.
    if (alpha && !image.isNull())
        image.reinterpretAsFormat(QImage::Format_ARGB32);
    return image;
}

void RgbaToArgb(QImage& image) {
    const bool opaque = !image.hasAlphaChannel();
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        auto* p = reinterpret_cast<unsigned char*>(image.scanLine(y));
        for (int x = 0; x < width; ++x, p += 4) {
            // Bytes 10, 20, 30, 40 become 30, 20, 10, 40, or end in 255 when opaque; a second call
            // would undo the swap.
            std::swap(p[0], p[2]);
            if (opaque)
                p[3] = 0xFF;
        }
    }
}

}  // namespace korvane::imaging
