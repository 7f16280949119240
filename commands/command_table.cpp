/*
 * Holds the viewer's commands as one constant table and answers questions about it by scanning the
 * rows from the top. A key press or a menu item is first turned into a row, by CommandOfKey, RowOf
 * or RowOfSwitch. IsAllowed and IsChecked then judge that row against the view state they are
 * given. Nothing here runs a command or changes state, and the row pointers handed out stay good
 * for the whole run because they point into the table itself.
 */
#include "commands/command_table.h"

#include <algorithm>

#include "platform/virtual_keys.h"
#include "viewer/navigation.h"
#include "viewer/slideshow.h"

namespace korvane {

namespace {

using A = Allowed;
using C = Checked;
using F = FollowUp;
using K = Command;
using namespace platform;

// Lookups take the first row that matches, so a key or a command and index pair entered twice
// would reach the earlier row only. A row checked as C::Switch must also fill in its switch, since
// IsChecked reads the state through that field. Slideshow indexes skip 1 and 7, whose menu places
// are separators. A chord is one code with the modifier merged in, as in Undo's keys. The last row
// has level 0 and no name: it exists for its key alone.
constexpr CommandRow kRows[] = {
    // name, caption, level, command, index, keys, allowed, checked, switch
    {"mnuNext0", "*Random", 1, K::Random, kRandom, {kKeySpace}, A::SlideshowOff, C::Never},
    {"mnuNext1", "~Go Right", 1, K::GoRight, kRight, {kKeyRight}, A::SlideshowOff, C::Never},
    {"mnuNext2", "~Go Left", 1, K::GoLeft, kLeft, {kKeyLeft}, A::SlideshowOff, C::Never},
    {"mnuBack", "Back", 1, K::Back, kBack, {kKeyBackspace}, A::ShownBefore, C::Never},
    {"mnuNext4", "#Goto ...", 1, K::Goto, kGoto, {}, A::SlideshowOff, C::Never},
    {"mnuDiv5", "-", 1, K::None, 0, {}, A::Always, C::Never},
    {"mnuGetPath", "Copy file path", 1, K::CopyPath, 0, {}, A::PictureShown, C::Never},
    {"mnuFile", "More", 1, K::None, 0, {}, A::Always, C::Never},
    {"mnuJmpFile", "Shell file", 2, K::ShellFile, 0, {}, A::PictureShown, C::Never},
    {"mnuJmpDir", "Shell folder", 2, K::ShellFolder, 0, {}, A::PictureShown, C::Never},
    {"mnuJmpRoot", "Shell root folder", 2, K::ShellRootFolder, 0, {}, A::Always, C::Never},
    {"mnuDiv5a", "-", 2, K::None, 0, {}, A::Always, C::Never},
    {"mnuGetName", "Copy file name", 2, K::CopyName, 0, {}, A::PictureShown, C::Never},
    {"mnuStasisB",
     "Copy to \\stasis_back...",
     1,
     K::CopyToStasisBack,
     0,
     {},
     A::PictureShown,
     C::Never},
    {"mnuDiv5b", "-", 1, K::None, 0, {}, A::Always, C::Never},
    {"mnuStasis",
     "Move to \\stasis...",
     1,
     K::MoveToStasis,
     0,
     {kKeyUp},
     A::PictureShown,
     C::Never},
    {"mnuRecycle",
     "Move to recycle",
     1,
     K::Recycle,
     0,
     {kKeyDelete, kKeyDown},
     A::PictureShown,
     C::Never},
    {"mnuUndo", "Undo", 1, K::Undo, 0, {kKeyControlChord | kKeyZ}, A::UndoWaiting, C::Never},
    {"mnuDiv4", "-", 1, K::None, 0, {}, A::Always, C::Never},
    {"mnuOptions", "Settings", 1, K::None, 0, {}, A::Always, C::Never},
    {"mnuSlideR", "Slideshow", 2, K::None, 0, {}, A::Always, C::Never},
    {"mnuSlide0", "Off", 3, K::Slideshow, 0, {}, A::Always, C::Slideshow},
    {"mnuSlide1", "-", 3, K::None, 0, {}, A::Always, C::Never},
    {"mnuSlide2", "1s", 3, K::Slideshow, 2, {}, A::Always, C::Slideshow},
    {"mnuSlide3", "3s", 3, K::Slideshow, 3, {}, A::Always, C::Slideshow},
    {"mnuSlide4", "5s", 3, K::Slideshow, 4, {}, A::Always, C::Slideshow},
    {"mnuSlide5", "10s", 3, K::Slideshow, 5, {}, A::Always, C::Slideshow},
    {"mnuSlide6", "20s", 3, K::Slideshow, 6, {}, A::Always, C::Slideshow},
    {"mnuSlide7", "-", 3, K::None, 0, {}, A::Always, C::Never},
    {"mnuSlide8",
     "Random",
     3,
     K::Slideshow,
     Slideshow::kRandomInterval,
     {},
     A::Always,
     C::Slideshow},
    {"mnuSep", "-", 2, K::None, 0, {}, A::Always, C::Never},
    {"mnuViewer", "View mode", 2, K::None, 0, {}, A::Always, C::Never},
    {"mnuView0", "1/1, resample, slower", 3, K::ViewMode, 0, {}, A::Always, C::ViewMode},
    {"mnuView1", "1/1, simple, faster", 3, K::ViewMode, 1, {}, A::Always, C::ViewMode},
    {"mnuView2", "1/2, simple, faster", 3, K::ViewMode, 2, {}, A::Always, C::ViewMode},
    {"mnuView3", "1/3, simple, faster", 3, K::ViewMode, 3, {}, A::Always, C::ViewMode},
    {"mnuView4", "1/4, simple, faster", 3, K::ViewMode, 4, {}, A::Always, C::ViewMode},
    {"mnuFix", "-", 2, K::None, 0, {}, A::Always, C::Never},
    {"mnuShowMsg",
     "Show messages",
     2,
     K::Switch,
     0,
     {},
     A::Always,
     C::Switch,
     {&ViewState::ShowMessages, setting_key::kShowMessages, true, F::StatusLine}},
    {"mnuAlertLast",
     "Show msg on last file",
     2,
     K::Switch,
     0,
     {},
     A::Always,
     C::Switch,
     {&ViewState::AlertLastFile, setting_key::kAlertLastFile, true, F::None}},
    {"mnuAutoClr",
     "Remove path on error",
     2,
     K::Switch,
     0,
     {},
     A::Always,
     C::Switch,
     {&ViewState::RemovePathOnError, setting_key::kRemovePathOnError, true, F::None}},
    {"mnuDelGoRnd",
     "Goto random on delete",
     2,
     K::Switch,
     0,
     {},
     A::Always,
     C::Switch,
     {&ViewState::RandomAfterDelete, setting_key::kRandomAfterDelete, false, F::None}},
    {"mnuUpdStart",
     "Look for new pictures at start",
     2,
     K::Switch,
     0,
     {},
     A::Always,
     C::Switch,
     {&ViewState::UpdateAtStart, setting_key::kUpdateAtStart, true, F::None}},
    {"mnuMoreFormats",
     "More formats",
     2,
     K::Switch,
     0,
     {},
     A::Always,
     C::Switch,
     {&ViewState::MoreFormats, setting_key::kMoreFormats, false, F::MoreFormats}},
    {"mnuAbout", "-", 2, K::None, 0, {}, A::Always, C::Never},
    {"mnuAboutMe", "About ...", 2, K::About, 0, {}, A::Always, C::Never},
    {"mnuSep4", "-", 1, K::None, 0, {}, A::Always, C::Never},
    {"mnuHide", "Hide window", 1, K::Hide, 0, {kKeyM}, A::Always, C::Never},
    {"mnuFullScr",
     "Fullscreen",
     1,
     K::Switch,
     0,
     {kKeyEnter},
     A::Always,
     C::Switch,
     {&ViewState::IsFullScreen, setting_key::kFullScreen, false, F::WindowMode}},
    {"mnuSep1", "-", 1, K::None, 0, {}, A::Always, C::Never},
    {"mnuReset", "Reset viewer", 1, K::Reset, 0, {}, A::Always, C::Never},
    {"mnuUpdate", "Update list", 1, K::UpdateList, 0, {}, A::Always, C::Never},
    {"mnuRescan", "Rebuild list...", 1, K::Rebuild, 0, {}, A::Always, C::Never},
    {"mnuSep2", "-", 1, K::None, 0, {}, A::Always, C::Never},
    {"mnuCloseD", "Close && erase list", 1, K::CloseAndErase, 0, {}, A::Always, C::Never},
    {"mnuClose", "Close", 1, K::Close, 0, {kKeyEscape}, A::Always, C::Never},
    {"", "", 0, K::Zoom, 0, {kKeyKeypadPlus}, A::Always, C::Never},
};

}  // namespace

// The span views the static table without copying it, so callers may keep it or pointers into it.
std::span<const CommandRow> CommandTable() {
    return kRows;
}

// Finds the row by key alone and does not look at the state: whether the command may run now is
// for IsAllowed to say, with inMenu false.
const CommandRow* CommandOfKey(int code) {
    // Rows with fewer than two keys are padded with 0. Without this test the code for no key would
    // match the empty second slot of the first row and run Random.
    if (code == kKeyNone)
        return nullptr;
    // Either slot will do: Recycle, for example, is found by Delete through keys[0] and by Down
    // through keys[1].
    const auto row = std::find_if(std::begin(kRows), std::end(kRows), [code](const CommandRow& r) {
        return r.keys[0] == code || r.keys[1] == code;
    });
    return row == std::end(kRows) ? nullptr : row;
}

// Both values must match. Slideshow with index 3 gives the "3s" row, while index 1 gives nullptr,
// as no slideshow row carries it. The switches all share index 0, so asking for Command::Switch
// gives just the first of them, "Show messages"; RowOfSwitch tells them apart.
const CommandRow* RowOf(Command command, int index) {
    const auto row = std::find_if(std::begin(kRows), std::end(kRows), [&](const CommandRow& r) {
        return r.command == command && r.index == index;
    });
    return row == std::end(kRows) ? nullptr : row;
}

// Compares member pointers, not values, so the answer does not depend on any state. Pass a real
// field: nullptr equals the empty switch of ordinary rows and would return the first row of the
// table.
const CommandRow* RowOfSwitch(bool ViewState::*field) {
    const auto row = std::find_if(std::begin(kRows), std::end(kRows), [field](const CommandRow& r) {
        return r.toggles.field == field;
    });
    return row == std::end(kRows) ? nullptr : row;
}

// The menu's rule is the keys' rule plus a condition on there being something to act on. A key is
// let through without that condition so that the command itself can answer.
bool IsAllowed(const CommandRow& row, const ViewState& state, const PictureList& list,
               bool inMenu) {
    switch (row.allowed) {
        case Allowed::SlideshowOff:
            // With the slideshow off and no live entry, the key still runs but the menu item is
            // grey. With a slideshow running, both are refused.
            return state.SlideInterval == 0 && (!inMenu || list.LiveCount() != 0);
        case Allowed::ShownBefore:
            // CanGoBack is asked for the menu only; for a key, the slideshow being off is enough.
            return state.SlideInterval == 0 && (!inMenu || CanGoBack(state, list));
        case Allowed::UndoWaiting:
            // The key's Undo tells for itself that nothing is left to undo.
            return !inMenu || !state.UndoWhat.empty();
        case Allowed::PictureShown:
            // A key's file action finds out for itself that nothing is on screen.
            return !inMenu || state.CurrentIndex != 0;
        case Allowed::Always:
            return true;
    }
    // Reached only by a value outside the enumeration, since each case above returns.
    return true;
}

// Rows that share a state behave like radio buttons: each compares its own index with the one
// current value, so choosing another row unchecks the old one without any bookkeeping.
bool IsChecked(const CommandRow& row, const ViewState& s) {
    switch (row.checked) {
        case Checked::Never:
            return false;
        case Checked::Slideshow:
            // The state keeps the interval and not the menu choice, so the row's index is
            // converted to an interval before the two are compared.
            return s.SlideInterval == SlideIntervalOf(static_cast<std::int16_t>(row.index));
        case Checked::ViewMode:
            return s.ViewMode == row.index;
        case Checked::Switch:
            // Reads the bool of this state that the row's member pointer selects; the pointer must
            // not be null here.
            return s.*row.toggles.field;
    }
    return false;
}

}  // namespace korvane
