/*
 * Turns a file, or the picture already on screen, into a true-colour image and its position in the
 * client area. The work is done in place on the one bitmap the imaging component holds, so the
 * order matters: load or set, resize, change the colour depth, sharpen, read back, free. The first
 * failing step ends the rendering, and its result goes to the caller.
 */
#include "viewer/rendering.h"

#include <cmath>

namespace korvane {

namespace {

// Relies on the default floating-point rounding mode: 2.5 gives 2 and 3.5 gives 4.
int RoundHalfEven(float value) {
    return static_cast<int>(std::nearbyint(value));
}

}  // namespace

DisplayFit FitToClient(QSize picture, QSize client) {
    const int w = picture.width(), h = picture.height();
    const int cw = client.width(), ch = client.height();
    if (w <= cw && h <= ch)
        return {picture, false};
    const float byWidth = static_cast<float>(w) / static_cast<float>(cw);
    const float byHeight = static_cast<float>(h) / static_cast<float>(ch);
    float ratio = byWidth;
    // For 1600 x 1200 in 1000 x 500, byWidth is 1.6 and the height would come to 750, so byHeight
    // (2.4) is taken and gives 667 x 500. A picture that is too tall but not too wide has a
    // byWidth of at most 1; its height fails here too, so it is not enlarged.
    if (RoundHalfEven(static_cast<float>(w) / byWidth) > cw ||
        RoundHalfEven(static_cast<float>(h) / byWidth) > ch) {
        ratio = byHeight;
    }
    return {QSize(RoundHalfEven(static_cast<float>(w) / ratio),
                  RoundHalfEven(static_cast<float>(h) / ratio)),
            true};
}

imaging::Result LoadForView(imaging::IGflAx& gfl, const std::string& path, std::uint8_t viewMode,
                            QSize client) {
    if (viewMode == 0)
        return gfl.LoadBitmap(path);
    const double k = viewMode;
    return gfl.LoadThumbnail(path, static_cast<std::int32_t>(std::nearbyint(client.width() / k)),
                             static_cast<std::int32_t>(std::nearbyint(client.height() / k)));
}

Rendered RenderPicture(imaging::IGflAx& gfl, std::uint8_t viewMode, QSize client) {
    // Measured on the bitmap as loaded, so a thumbnail still larger than the client area is
    // reduced again here.
    const DisplayFit fit = FitToClient(QSize(gfl.Width(), gfl.Height()), client);
    if (fit.reduced) {
        if (auto r = gfl.Resize(fit.size.width(), fit.size.height()); !r.ok())
            return {r, {}};
    }
    if (gfl.BitmapType() != imaging::AX_TrueColors) {
        if (auto r = gfl.ChangeColorDepth(imaging::Ax_ToTrueColors, imaging::AX_Adaptive,
                                          imaging::Ax_ToColors);
            !r.ok()) {
            return {r, {}};
        }
    }
    if (viewMode == 0 && fit.reduced) {
        if (auto r = gfl.Sharpen(30); !r.ok())
            return {r, {}};
    }
    Rendered rendered;
    if (auto r = gfl.GetPicture(rendered.placed.picture); !r.ok())
        return {r, {}};
    // Centred; an odd difference leaves the extra pixel on the right and at the bottom.
    rendered.placed.topLeft =
        QPoint((client.width() - fit.size.width()) / 2, (client.height() - fit.size.height()) / 2);
    return rendered;
}

MadePicture MakePicture(imaging::IGflAx& gfl, const std::string& path, std::uint8_t viewMode,
                        QSize client) {
    MadePicture made;
    made.result = LoadForView(gfl, path, viewMode, client);
    made.loaded = made.result.ok();
    if (made.loaded) {
        Rendered rendered = RenderPicture(gfl, viewMode, client);
        made.result = rendered.result;
        if (rendered.ok())
            made.placed = std::move(rendered.placed);
    }
    // The bitmap is freed after a failed load or rendering too; the earlier failure is then kept
    // over one from freeing.
    if (const imaging::Result freed = gfl.FreeBitmap(); made.result.ok() && !freed.ok())
        made.result = freed;
    return made;
}

std::optional<PlacedPicture> ZoomIntoMiddle(imaging::IGflAx& gfl, const QImage& onScreen,
                                            std::uint8_t viewMode, QSize client) {
    if (onScreen.isNull() || !gfl.SetPicture(onScreen).ok())
        return std::nullopt;
    const auto half_even = [](double v) { return static_cast<int>(std::nearbyint(v)); };
    const int w = gfl.Width(), h = gfl.Height();
    std::optional<PlacedPicture> zoomed;
    // For 1000 x 800 the crop starts at (50, 40) and keeps 900 x 720.
    if (gfl.Crop(half_even(w - w * 0.95), half_even(h - h * 0.95), half_even(w * 0.9),
                 half_even(h * 0.9))
            .ok() &&
        gfl.Resize(client.width(), client.height()).ok()) {
        // The bitmap now has the client area's size, so it is neither reduced nor sharpened and
        // lands at (0, 0).
        if (Rendered rendered = RenderPicture(gfl, viewMode, client); rendered.ok())
            zoomed = std::move(rendered.placed);
    }
    gfl.FreeBitmap();
    return zoomed;
}

}  // namespace korvane
