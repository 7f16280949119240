#pragma once

#include <cstdint>
#include <string>

#include "core/session.h"
#include "viewer/view_state.h"

namespace korvane {

// Message codes of the status line.
enum MessageCode : std::uint8_t {
    kNoImages = 1,
    kSlideshowReport = 2,
    kLoading = 3,
    kGotoPrompt = 4,
    kUpdatingList = 5,
    kReport = 6,
};

// A report on the status line (a load's time, news): during a slideshow it is the slideshow's
// kind of message, and its text ends in ", " for the slideshow's own words that follow it.
inline std::uint8_t ReportCode(const ViewState& state) {
    return state.SlideInterval != 0 ? kSlideshowReport : kReport;
}
inline std::string ReportText(const ViewState& state, const std::string& text) {
    return state.SlideInterval != 0 ? text + ", " : text;
}

// What an update of the list brought, for the status line: "12 new pictures joined the lap",
// "1 new picture joined the lap", "No new pictures" for none.
std::string NewPicturesText(std::int32_t count);
// Entries an update found gone from the disk: "2 pictures no longer there left the lap".
std::string GonePicturesText(std::int32_t count);

// Files of the further formats a walk left out: "3 pictures in other formats (WebP, HEIC, ...)
// left out: "More formats" in Settings takes them in".
std::string OtherFormatsText(std::int32_t count);

// What ends every status line while the lap cannot be saved (the failure itself told once).
inline constexpr char kLapNotSaved[] = " | lap not saved";

// The status line's text for a message: the counters of the list, the file id of the current
// picture, the texts of the caller, and a suffix naming the current file (or the root).
// timerIntervalMs is the slideshow timer's current interval.
std::string ComposeMessage(std::uint8_t code, const std::string& text1, const std::string& text2,
                           const Session& session, const ViewState& state, int timerIntervalMs);

}  // namespace korvane
