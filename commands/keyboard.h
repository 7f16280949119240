#pragma once

#include "commands/command_table.h"
#include "core/picture_list.h"
#include "viewer/view_state.h"
#include "viewer/window_commands.h"

namespace korvane {

// The keyboard: a key-down only records the key; its key-up runs the key's command of the table,
// once per press and release and only for a press this window saw. While a file id is typed,
// digits build it up, Backspace corrects it, Enter jumps to it and Escape cancels.
//
// A key with a command of its own under Ctrl (Ctrl+Z) runs it when it goes down, as such keys do
// everywhere: Ctrl is often let go before the key. Once per press, however long it is held.
class Keyboard {
  public:
    Keyboard(ViewState& state, const PictureList& list, WindowCommands& window,
             CommandTarget& commands)
        : state_(state), list_(list), window_(window), commands_(commands) {}

    // Key codes are the virtual-key codes of platform/virtual_keys.h; shift 1 Shift, 2 Ctrl, 4 Alt.
    void KeyDown(int code, int shift);
    void KeyUp(int code, int shift);

  private:
    void GotoKey(int code);
    // Runs the command of code under Ctrl, if it has one: true when the key was that.
    bool ControlChord(int code, int shift);

    ViewState& state_;
    const PictureList& list_;
    WindowCommands& window_;
    CommandTarget& commands_;
    int chordHeld_ = 0;  // the key of a Ctrl command whose press has been run, until it goes up
};

}  // namespace korvane
