#pragma once

#include <QImage>
#include <string>

#include "imaging/gfl_ax.h"

// What a file gives when the viewer shows it, and whether that is the outcome a hostile file must
// give (HostileFile::outcome: "" a picture, "?" a picture or a failure, else the end of the
// failure's text, "*" any failure). For the module's tests and for hostile_check.
namespace korvane::testing {

// Loads path (in full, or as a thumbnail of 320 x 200), then resizes, makes true colour and takes
// the picture out, as a display does (a JPEG decodes at its first use); the bitmap freed after.
inline imaging::Result ShownAsTheViewerDoes(imaging::IGflAx& gfl, const std::string& path,
                                            bool thumbnail) {
    imaging::Result shown = thumbnail ? gfl.LoadThumbnail(path, 320, 200) : gfl.LoadBitmap(path);
    QImage picture;
    if (shown.ok())
        shown = gfl.Resize(32, 24);
    if (shown.ok())
        shown = gfl.ChangeColorDepth(imaging::Ax_ToTrueColors, imaging::AX_Adaptive,
                                     imaging::Ax_ToColors);
    if (shown.ok())
        shown = gfl.GetPicture(picture);
    gfl.FreeBitmap();
    return shown;
}

inline bool GivesOutcome(const imaging::Result& shown, const std::string& outcome) {
    if (outcome.empty())
        return shown.ok();
    if (outcome == "?")
        return shown.ok() || shown.code == imaging::E_FAIL;
    if (shown.code != imaging::E_FAIL)
        return false;
    const std::string& text = shown.description;
    return outcome == "*" ||
           (text.size() >= outcome.size() &&
            text.compare(text.size() - outcome.size(), outcome.size(), outcome) == 0);
}

}  // namespace korvane::testing
