#pragma once

#include <QImage>
#include <QPoint>
#include <QSize>
#include <cstdint>
#include <optional>
#include <string>

#include "imaging/gfl_ax.h"

namespace korvane {

// How a W x H picture is shown in a CW x CH client area: as it is when it fits, else reduced by the
// width ratio when that fits, else by the height ratio (ratios in single precision, sizes rounded
// half to even). Never enlarged.
struct DisplayFit {
    QSize size;
    bool reduced = false;
};
DisplayFit FitToClient(QSize picture, QSize client);

// Loads path into the component as view mode viewMode shows it: in full in mode 0, else as a
// thumbnail of the client area divided by the mode (rounded half to even).
imaging::Result LoadForView(imaging::IGflAx& gfl, const std::string& path, std::uint8_t viewMode,
                            QSize client);

// A picture ready to show: its pixels (device pixels) and where its top-left corner goes in the
// client area.
struct PlacedPicture {
    QImage picture;
    QPoint topLeft;
};

// What rendering came to: the placed picture, or the first failing step's result (what was done
// before it stays done in the component).
struct Rendered {
    imaging::Result result;
    PlacedPicture placed;
    bool ok() const { return result.ok(); }
};

// Fits the component's bitmap into a client area of the given size, makes it true colour, sharpens
// it in view mode 0 when it was reduced, and places it centred. Shows nothing: the caller puts it
// on screen (the window) or keeps it (the read-ahead).
Rendered RenderPicture(imaging::IGflAx& gfl, std::uint8_t viewMode, QSize client);

// A file made into a picture for the screen, whichever thread made it: placed, or the failing
// step's result. loaded: the file was read and decoded (a failure, if any, came in rendering).
struct MadePicture {
    imaging::Result result;
    bool loaded = false;
    PlacedPicture placed;  // a null picture when the result is a failure
    bool ok() const { return result.ok() && !placed.picture.isNull(); }
};

// LoadForView and RenderPicture, and the component's bitmap freed after them.
MadePicture MakePicture(imaging::IGflAx& gfl, const std::string& path, std::uint8_t viewMode,
                        QSize client);

// The keypad's plus: the middle 90 % of onScreen (the picture as it is on screen) stretched to the
// whole client area and placed; nothing when a step fails. The component's bitmap is freed after.
std::optional<PlacedPicture> ZoomIntoMiddle(imaging::IGflAx& gfl, const QImage& onScreen,
                                            std::uint8_t viewMode, QSize client);

}  // namespace korvane
