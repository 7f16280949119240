#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace korvane {

// The main window's form-level variables, shared by the concerns that work on the window.
struct ViewState {
    std::int16_t SlideInterval = 0;  // ms between slides; 0 off, 8 stands for the random interval
    bool ShowMessages = false;
    bool AlertLastFile = false;
    std::uint8_t ViewMode = 0;
    bool RemovePathOnError = false;
    bool RandomAfterDelete = false;
    bool IsFullScreen = false;
    bool UpdateAtStart = true;      // look for pictures new below the root once the viewer shows
    bool MoreFormats = false;       // walks also list WebP, AVIF, HEIC/HEIF, JPEG XL and TIFF
    std::int32_t CurrentIndex = 0;  // the entry on screen, 0 for none
    // How often the screen's colours changed (the window went to a monitor of another profile):
    // a picture made for other colours is made anew.
    std::uint32_t ScreenColours = 0;
    // Why the current entry could not be shown ("Cannot load ..."); empty when it was. News told
    // on the status line afterwards comes after it, never in its place.
    std::string PictureFailure;
    bool GotoActive = false;
    std::string GotoText;
    std::int32_t LastSlideChoice = 0;
    // The entries shown before the current one in this run, the latest last (Back goes to them).
    std::vector<std::int32_t> ShownBefore;
    // What Undo would undo, as its menu item names it ("move to recycle"); empty for nothing.
    std::string UndoWhat;
    // While the saves in the background fail: every status line ends with kLapNotSaved, until a
    // save lands.
    bool LapNotSaved = false;
    std::int16_t LastKeyCode = 0;
    std::int16_t LastShift = 0;
};

// The settings store's key of each stored setting, written here once.
namespace setting_key {
inline constexpr char kShowMessages[] = "cfgShowMsg";
inline constexpr char kAlertLastFile[] = "AlertLast";
inline constexpr char kFullScreen[] = "FullScreen";
inline constexpr char kViewMode[] = "ViewMode";
inline constexpr char kRandomAfterDelete[] = "cfgDelGoRandom";
inline constexpr char kRemovePathOnError[] = "cfgAutoClr";
inline constexpr char kSlideshow[] = "cfgSlideShow";
inline constexpr char kUpdateAtStart[] = "cfgUpdateAtStart";
inline constexpr char kMoreFormats[] = "cfgMoreFormats";
}  // namespace setting_key

}  // namespace korvane
