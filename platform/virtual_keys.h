#pragma once

#include <Qt>

class QKeyEvent;

namespace korvane::platform {

// The program's key codes are the Windows virtual-key codes: 8 Backspace, 13 Enter, 27 Escape,
// 32 Space, 37-40 the arrows, 46 Delete, 48-57 main digits, 65-90 letters, 96-105 keypad digits,
// 107 keypad plus. 0 for a key without one.
int VirtualKeyCode(int qtKey, Qt::KeyboardModifiers modifiers);

// The code of a key event's physical key: as above, except that a key of the digit row names its
// digit whatever the shift state (Shift+1 is 49 as on Windows, not "!").
int VirtualKeyCode(const QKeyEvent& event);

// The shift state: 1 for Shift, 2 for Ctrl, 4 for Alt, added up.
int ShiftState(Qt::KeyboardModifiers modifiers);

}  // namespace korvane::platform
