#pragma once

#include <QIcon>

namespace korvane {

// The program's icon, as the desktop entry's (a picture in a dark frame, the status line's
// green over it), drawn at the sizes window managers and task bars ask for. Qt reads no SVG
// without its SVG module, so the icon is drawn here rather than loaded.
QIcon KorvaneIcon();

}  // namespace korvane
