#include "imaging/pixels.h"

#include <algorithm>
#include <vector>

#include "imaging/gfl_ax.h"

namespace korvane::imaging {

QImage ResizeSmooth(const QImage& image, int width, int height) {
    // Qt's smooth scaling averages the covered area when it reduces, and interpolates when it
    // enlarges.
    return image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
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
    // Fixed point: out = p + k * (8p - sum of the 8 neighbours) / 8, with k = strength / 100,
    // i.e. p + (strength * (8p - s)) / 800; 8p - s lies within +-2040, the product within
    // +-204000, comfortably in an int.
    const int k = strength;
    const std::size_t stride = static_cast<std::size_t>(w) * 4;
    std::vector<std::uint8_t> above(stride), current(stride);
    const auto line = [&image](int y) { return image.scanLine(y); };
    std::copy(line(0), line(0) + stride, above.begin());
    for (int y = 1; y < h - 1; ++y) {
        std::uint8_t* row = line(y);
        std::copy(row, row + stride, current.begin());
        const std::uint8_t* up = above.data();
        const std::uint8_t* mid = current.data();
        const std::uint8_t* down = line(y + 1);
        for (std::size_t x = 4; x + 4 < stride; ++x) {
            if ((x & 3) == 3)
                continue;  // alpha stays
            const int p = mid[x];
            const int s = up[x - 4] + up[x] + up[x + 4] + mid[x - 4] + mid[x + 4] + down[x - 4] +
                          down[x] + down[x + 4];
            const int v = p + (k * (8 * p - s)) / 800;
            row[x] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
        }
        std::swap(above, current);
    }
}

}  // namespace korvane::imaging
