#include "imaging/pixels.h"

#ifndef _WIN32
#include <sys/mman.h>
#endif

#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imaging/gfl_ax.h"

namespace korvane::imaging {

QImage NewTrueColourImage(int width, int height) {
#ifdef _WIN32
    // Large pages need a privilege users rarely have: Qt's own allocation.
    return QImage(width, height, QImage::Format_RGB32);
#else
    constexpr std::size_t kHugePage = std::size_t{2} << 20;
    const std::size_t bytesPerLine = static_cast<std::size_t>(width) * 4;
    const std::size_t bytes = bytesPerLine * static_cast<std::size_t>(height);
    if (bytes < 4 * kHugePage)
        return QImage(width, height, QImage::Format_RGB32);
    const std::size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* memory = std::aligned_alloc(kHugePage, rounded);
    if (memory == nullptr)
        return {};
#ifdef MADV_HUGEPAGE
    ::madvise(memory, rounded, MADV_HUGEPAGE);
#endif
    return QImage(
        static_cast<uchar*>(memory), width, height, static_cast<qsizetype>(bytesPerLine),
        QImage::Format_RGB32, [](void* data) { std::free(data); }, memory);
#endif
}

QSize FitWithin(QSize size, int width, int height) {
    if (size.width() <= width && size.height() <= height)
        return size;
    const double scale = std::min(static_cast<double>(width) / size.width(),
                                  static_cast<double>(height) / size.height());
    return {std::max(1, static_cast<int>(std::lround(size.width() * scale))),
            std::max(1, static_cast<int>(std::lround(size.height() * scale)))};
}

QImage ReducedToFit(QImage image, QSize box) {
    if (!box.isValid() || image.isNull())
        return image;
    const QSize fit = FitWithin(image.size(), box.width(), box.height());
    return fit == image.size() ? image : ResizeSmooth(std::move(image), fit.width(), fit.height());
}

namespace {

// A picture that is not 32-bit (grey, indexed, 16-bit) is made 32-bit by Qt's smooth scaling in
// a full-size copy first: a 196-megapixel grey TIFF of 196 MB would take another 784 MB. Reduced
// by a whole factor, k x k pixels averaged into one, a band of k rows made 32-bit at a time, it
// comes to 32 bits small; the last blocks of a row or a column average what they have.
QImage BoxReduced(const QImage& image, int k) {
    const bool alpha = image.hasAlphaChannel();
    const QImage::Format works = alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    const int w = image.width(), h = image.height();
    const int rw = (w + k - 1) / k, rh = (h + k - 1) / k;
    QImage reduced(rw, rh, works);
    if (reduced.isNull())
        return reduced;
    std::vector<std::uint64_t> sums(static_cast<std::size_t>(rw) * 4);
    for (int by = 0; by < rh; ++by) {
        const int rows = std::min(k, h - by * k);
        const QImage band = image.copy(0, by * k, w, rows).convertToFormat(works);
        if (band.isNull())
            return {};
        std::fill(sums.begin(), sums.end(), 0);
        for (int y = 0; y < rows; ++y) {
            const auto* line = reinterpret_cast<const std::uint32_t*>(band.constScanLine(y));
            for (int x = 0; x < w; ++x) {
                std::uint64_t* sum = &sums[static_cast<std::size_t>(x / k) * 4];
                const std::uint32_t p = line[x];
                sum[0] += p & 0xFF;
                sum[1] += p >> 8 & 0xFF;
                sum[2] += p >> 16 & 0xFF;
                sum[3] += p >> 24;
            }
        }
        auto* out = reinterpret_cast<std::uint32_t*>(reduced.scanLine(by));
        for (int bx = 0; bx < rw; ++bx) {
            const auto n = static_cast<std::uint64_t>(std::min(k, w - bx * k) * rows);
            const std::uint64_t* sum = &sums[static_cast<std::size_t>(bx) * 4];
            const auto mean = [n](std::uint64_t total) {
                return static_cast<std::uint32_t>((total + n / 2) / n);
            };
            out[bx] = mean(sum[0]) | mean(sum[1]) << 8 | mean(sum[2]) << 16 |
                      (alpha ? mean(sum[3]) << 24 : 0xFF000000u);
        }
    }
    return reduced;
}

}  // namespace

QImage ResizeSmooth(QImage image, int width, int height) {
    // Large and not 32-bit: the whole factor of the reduction first, without a 32-bit copy.
    constexpr qsizetype kCopyWorthAvoiding = qsizetype{64} << 20;
    if (image.depth() != 32 && image.width() * qsizetype{image.height()} * 4 > kCopyWorthAvoiding &&
        width > 0 && height > 0) {
        const int k = std::min(image.width() / width, image.height() / height);
        if (k >= 2) {
            QImage reduced = BoxReduced(image, k);
            if (!reduced.isNull())
                image = std::move(reduced);
        }
    }
    // Qt's smooth scaling works on 32-bit RGB or premultiplied alpha and makes a copy of a picture
    // in another format: for a 32-bit picture nobody else holds, the conversion is made in place
    // instead (a 196-megapixel PNG with alpha would otherwise need twice its 784 MB).
    const QImage::Format works =
        image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    if (image.format() != works && image.depth() == 32 && image.isDetached())
        image.convertTo(works);
    // Qt's smooth scaling averages the covered area when it reduces, and interpolates when it
    // enlarges.
    return image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

void CmykRowToRgb(unsigned char* row, int width, bool inverted) {
    const auto left = [inverted](unsigned char ink) {  // what is left of white, 0 to 255
        return static_cast<unsigned>(inverted ? ink : 255 - ink);
    };
    for (int x = 0; x < width; ++x) {
        unsigned char* p = row + std::size_t{4} * static_cast<unsigned>(x);
        const unsigned k = left(p[3]);
        const unsigned r = (left(p[0]) * k + 127) / 255, g = (left(p[1]) * k + 127) / 255,
                       b = (left(p[2]) * k + 127) / 255;
        p[0] = static_cast<unsigned char>(b);  // B, G, R, A in memory
        p[1] = static_cast<unsigned char>(g);
        p[2] = static_cast<unsigned char>(r);
        p[3] = 0xFF;
    }
}

std::int32_t TypeOf(const QImage& image) {
    switch (image.format()) {
        case QImage::Format_Mono:
        case QImage::Format_MonoLSB:
            return AX_Binary;
        case QImage::Format_Grayscale8:
        case QImage::Format_Grayscale16:
        case QImage::Format_Alpha8:
            return AX_Grey;
        case QImage::Format_Indexed8:
            return image.allGray() ? AX_Grey : AX_Colors;
        default:
            return AX_TrueColors;
    }
}

QImage ToTrueColour(const QImage& image) {
    return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                         : QImage::Format_RGB32);
}

void SharpenInPlace(QImage& image, int strength) {
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32) {
        image = ToTrueColour(image);
    }
    const int w = image.width(), h = image.height();
    if (w < 3 || h < 3 || strength <= 0)
        return;
    // out = p + strength/100 * (p - mean of the 8 neighbours) = p + strength * (8p - s) / 800,
    // with strength / 800 as a 16-bit fraction (strength * 82 / 65536). 8p - s lies within
    // +-2040 and the factor below 8,200, so every step fits 16-bit lanes, which the compiler turns
    // into vector code (a multiply-high per eight bytes). Every byte of a pixel goes through the
    // same arithmetic; alpha, where the picture has it, is put back afterwards.
    const auto factor = static_cast<std::int16_t>(strength * 82);
    const std::size_t bytes = static_cast<std::size_t>(w) * 4;
    std::vector<std::uint8_t> above(bytes), current(bytes);
    std::vector<std::int16_t> columns(bytes);  // each byte's sum with the bytes above and below it
    std::copy(image.constScanLine(0), image.constScanLine(0) + bytes, above.begin());
    const bool keepAlpha = image.format() == QImage::Format_ARGB32;
    for (int y = 1; y < h - 1; ++y) {
        std::uint8_t* __restrict row = image.scanLine(y);
        std::copy(row, row + bytes, current.begin());
        const std::uint8_t* __restrict up = above.data();
        const std::uint8_t* __restrict mid = current.data();
        const std::uint8_t* __restrict down = image.constScanLine(y + 1);
        std::int16_t* __restrict col = columns.data();
        for (std::size_t x = 0; x < bytes; ++x) {
            col[x] = static_cast<std::int16_t>(up[x] + mid[x] + down[x]);
        }
        for (std::size_t x = 4; x < bytes - 4; ++x) {
            const auto p = static_cast<std::int16_t>(mid[x]);
            const auto s = static_cast<std::int16_t>(col[x - 4] + col[x] + col[x + 4] - p);
            const auto d = static_cast<std::int16_t>(8 * p - s);
            const auto lift =
                static_cast<std::int16_t>((static_cast<std::int32_t>(d) * factor) >> 16);
            const auto v = static_cast<std::int16_t>(p + lift);
            row[x] = static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
        }
        if (keepAlpha) {
            for (std::size_t x = 3; x < bytes; x += 4)
                row[x] = mid[x];
        }
        std::swap(above, current);
    }
}

QImage Oriented(QImage image, QImageIOHandler::Transformations turn) {
    if (turn == QImageIOHandler::TransformationNone)
        return image;
    if (turn == QImageIOHandler::TransformationRotate270)
        return image.transformed(QTransform().rotate(270));
    image = std::move(image).mirrored(turn & QImageIOHandler::TransformationMirror,
                                      turn & QImageIOHandler::TransformationFlip);
    if (turn & QImageIOHandler::TransformationRotate90)
        image = image.transformed(QTransform().rotate(90));
    return image;
}

}  // namespace korvane::imaging
