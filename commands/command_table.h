#pragma once

#include <cstdint>
#include <span>

#include "core/picture_list.h"
#include "viewer/view_state.h"

namespace korvane {

// The viewer's commands, each once; app/ binds each to what carries it out.
enum class Command {
    None,  // a separator, or a row that opens a submenu
    Random,
    GoRight,
    GoLeft,
    Back,  // to the picture shown before
    Goto,  // starts the entry of a file id
    CopyPath,
    ShellFile,
    ShellFolder,
    ShellRootFolder,
    CopyName,
    CopyToStasisBack,
    MoveToStasis,
    Recycle,
    Undo,       // the last file action of this run
    Slideshow,  // the row's index is the slideshow choice
    ViewMode,   // the row's index is the mode
    Switch,     // a stored on-or-off setting: the row's switch says which
    About,
    Hide,
    Reset,
    UpdateList,
    Rebuild,
    CloseAndErase,
    Close,
    Zoom,
};

// When a command may run; the popup menu greys an item that may not.
enum class Allowed {
    Always,
    // Navigation: the slideshow off. The menu's item also wants a live entry to go to (a key
    // pressed without one says "No images" again).
    SlideshowOff,
    PictureShown,  // a picture on screen (the file actions)
    // Back: as SlideshowOff, and the menu's item also wants a picture shown before to go to.
    ShownBefore,
    UndoWaiting,  // a file action of this run to undo
};

// Which state a checkable menu item shows.
enum class Checked {
    Never,      // not checkable
    Slideshow,  // the slideshow runs at the row's choice
    ViewMode,   // the view mode is the row's index
    Switch,     // the row's switch is on
};

// What follows the flip of a switch, once it is stored.
enum class FollowUp {
    None,
    StatusLine,   // the status line shown or hidden
    WindowMode,   // the window goes to full screen or back
    MoreFormats,  // the walks take the further formats or leave them; on, the tree is looked at
};

// A stored on-or-off setting: the state's field it flips, its key in the settings store, its value
// while none (or nothing readable) is stored, and what follows its flip. All of them are read at
// start, from the rows.
struct Switch {
    bool ViewState::*field = nullptr;  // nullptr for a row that is no switch
    const char* key = nullptr;
    bool byDefault = false;
    FollowUp then = FollowUp::None;
};

// One command: its menu item, its keys and its rules. Rows are in menu order; a row with the
// command None opens a submenu (its caption is the submenu's title), or is a separator ("-").
struct CommandRow {
    const char* name;     // the menu item's name (mnuNext0, ...); "" for a command with keys only
    const char* caption;  // "&&" shows one ampersand; no item has an access key
    int level;            // 1 the menu itself, 2 and 3 submenus
    Command command;
    int index;    // the slideshow choice, the view mode, the navigation mode
    int keys[2];  // the virtual-key codes that run it (0 for none)
    Allowed allowed;
    Checked checked;
    Switch toggles = {};
};

// Every command, in menu order.
std::span<const CommandRow> CommandTable();

// The row a key runs, nullptr for a key that runs nothing.
const CommandRow* CommandOfKey(int code);

// The row of command (with index, for the commands that take one); nullptr for none.
const CommandRow* RowOf(Command command, int index = 0);
// The row of the switch that flips field.
const CommandRow* RowOfSwitch(bool ViewState::*field);

// Whether row may run now: inMenu for the popup menu's rule, else the keys'.
bool IsAllowed(const CommandRow& row, const ViewState& state, const PictureList& list, bool inMenu);

// Whether row's menu item is checked in state.
bool IsChecked(const CommandRow& row, const ViewState& state);

// Runs the commands of the table.
class CommandTarget {
  public:
    virtual ~CommandTarget() = default;
    virtual void Run(const CommandRow& row) = 0;
};

}  // namespace korvane
