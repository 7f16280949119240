#pragma once

#include <cstdint>
#include <string>

#include "core/picture_list.h"
#include "viewer/view_state.h"
#include "viewer/window_commands.h"

namespace korvane {

// The keyboard: a key-down only records the key; its key-up runs the command, once per press and
// release and only for a press this window saw. While a file id is typed, digits build it up,
// Backspace corrects it, Enter jumps to it and Escape cancels.
class Keyboard {
  public:
    Keyboard(ViewState& state, const PictureList& list, WindowCommands& target)
        : state_(state), list_(list), target_(target) {}

    // Key codes are the virtual-key codes of platform/virtual_keys.h; shift 1 Shift, 2 Ctrl, 4 Alt.
    void KeyDown(int code, int shift);
    void KeyUp(int code, int shift);

  private:
    void Command(int code);
    void GotoKey(int code);

    ViewState& state_;
    const PictureList& list_;
    WindowCommands& target_;
};

}  // namespace korvane
