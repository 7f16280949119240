/*
 * Builds the wording of the status line. ComposeMessage picks a head and a middle by message code,
 * appends the caller's second text, and then names the current file or the root. It only reads the
 * session and the view state. During a slideshow a text passed through ReportText comes out as
 * "#12 [5/40] Loaded, Next slide in 5s | cat.jpg".
 */
#include "viewer/status_line.h"

#include <cmath>

#include "core/path_helpers.h"
#include "core/paths.h"

namespace korvane {

std::string NewPicturesText(std::int32_t count) {
    if (count <= 0)
        return "No new pictures";
    return std::to_string(count) + (count == 1 ? " new picture" : " new pictures") +
           " joined the lap";
}

std::string GonePicturesText(std::int32_t count) {
    // Zero has no wording of its own here, unlike in NewPicturesText: it gives "0 pictures no
    // longer there left the lap".
    return std::to_string(count) + (count == 1 ? " picture" : " pictures") +
           " no longer there left the lap";
}

std::string OtherFormatsText(std::int32_t count) {
    return std::to_string(count) + (count == 1 ? " picture" : " pictures") +
           " in other formats (WebP, AVIF, HEIC, JPEG XL, TIFF) left out: \"More formats\" in "
           "Settings takes them in";
}

std::string ComposeMessage(std::uint8_t code, const std::string& text1, const std::string& text2,
                           const Session& session, const ViewState& state, int timerIntervalMs) {
    const PictureList& list = session.List;
    const std::int32_t ordinal = list.LiveOrdinal(state.CurrentIndex);
    // With 40 live entries of which 35 are unshown this is 5; a single live entry counts as shown
    // even while it is marked unshown.
    const std::int32_t shown = list.LiveCount() == 1 ? 1 : list.LiveCount() - list.UnshownCount();
    // The bracket is left open, as in "#12 [5/40": each case that uses the counters closes it.
    const std::string counters = "#" + (ordinal == 0 ? std::string("*") : std::to_string(ordinal)) +
                                 " [" + std::to_string(shown) + "/" +
                                 std::to_string(list.LiveCount());

    std::string head, middle;
    switch (code) {
        case kNoImages:
            head = text1;
            middle = "No images";
            break;
        case kSlideshowReport:
            head = counters + "] " + text1;
            // The time comes from the timer because SlideInterval may be the marker 8: 5500 ms
            // gives 6s, 4500 ms gives 4s.
            if (state.SlideInterval != 0) {
                // Seconds to the next slide, rounded half to even.
                const auto seconds = static_cast<long>(std::nearbyint(timerIntervalMs / 1000.0));
                middle =
                    "Next slide in " + std::to_string(seconds) + "s" + (text2.empty() ? "" : ", ");
            } else {
                middle = "Next slide: disabled";
            }
            break;
        case kLoading:
            head = counters + "]";
            middle = " Loading ... ";
            break;
        case kGotoPrompt:
            head = text1;
            middle = "Specify file ID [1 to " + std::to_string(list.LiveCount()) +
                     "] and press ENTER or Escape: ";
            break;
        case kUpdatingList:
            head = text1;
            middle = "Updating list . . . this may take a while";
            break;
        case kReport:
            head = counters + "] " + text1;
            middle = text2.empty() ? "" : ", ";
            break;
        default:
            head = text1;
            middle = "Unknown message " + std::to_string(code);
            break;
    }
    std::string line = head + middle + text2;
    // The prompt returns before any suffix, so text2 stays last on the line, right after "Escape:
    // ".
    if (code == kGotoPrompt)
        return line;

    // Entries count from 1; an index of 0, or one beyond the end of the list, names the root
    // instead.
    if (state.CurrentIndex >= 1 && state.CurrentIndex <= list.EntryCount()) {
        line += " | " + FileNameOfPath(CutAtNull(list.RelativePath(state.CurrentIndex)));
    } else if (IsProgramFolder(session.RootFolder)) {
        line += " | Korvane directory";
    } else {
        line += " | " + session.RootFolder;
    }
    if (state.LapNotSaved)
        line += kLapNotSaved;
    return line;
}

}  // namespace korvane
