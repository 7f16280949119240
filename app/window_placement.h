#pragma once

#include <QRect>
#include <atomic>

class QWidget;

namespace korvane {

// Until widget's window and its first frame are on screen (a second or two at the most), handling
// events meanwhile; it stops waiting once ended is set (the program is asked to end).
//
// The first picture is laid out for the size the window manager or compositor gave the window. A
// tiling one places a window, and gives its size, once the window has shown a first frame: so the
// wait is for the window on screen, then for its first frame (the black background) to be shown.
void WaitUntilShown(QWidget& widget, const std::atomic<bool>& ended);

// Where the window goes out of full screen on a screen of that area: 72 % of it in each direction,
// plus one title bar's height in height, centred.
QRect WindowedPlace(QRect area, int titleBar);

}  // namespace korvane
