#pragma once

#include <QSize>
#include <cstdint>
#include <string>

#include "imaging/gfl_ax.h"
#include "viewer/view_state.h"
#include "viewer/viewer_window.h"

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

// Fits the component's bitmap into the window, makes it true colour, sharpens it in view mode 0
// when it was reduced, and shows it centred. Answers the first failing step's result (what was done
// before it stays done).
imaging::Result RenderPicture(imaging::IGflAx& gfl, const ViewState& state, ViewerWindow& window);

}  // namespace korvane
