#pragma once

#include <Qt>

class QKeyEvent;

namespace korvane::platform {

// The program's key codes are the Windows virtual-key codes, written here once.
enum VirtualKey : int {
    kKeyNone = 0,
    kKeyBackspace = 8,
    kKeyEnter = 13,
    kKeyShift = 16,
    kKeyControl = 17,
    kKeyAlt = 18,
    kKeyEscape = 27,
    kKeySpace = 32,
    kKeyLeft = 37,
    kKeyUp = 38,
    kKeyRight = 39,
    kKeyDown = 40,
    kKeyDelete = 46,
    kKeyDigit0 = 48,  // to 57 for 9, the main row
    kKeyA = 65,       // to 90 for Z
    kKeyM = 77,
    kKeyKeypad0 = 96,  // to 105 for 9
    kKeyKeypadPlus = 107,
    kKeyPlus = 187,  // the main keyboard's
    kKeyZ = 90,
    // Added to a key's code: the key with Ctrl held (a command of its own, such as Ctrl+Z).
    kKeyControlChord = 0x1000,
};

// The code of a Qt key; kKeyNone for a key without one.
int VirtualKeyCode(int qtKey, Qt::KeyboardModifiers modifiers);

// The code of a key event's physical key: as above, except that a key of the digit row names its
// digit whatever the shift state (Shift+1 is 49 as on Windows, not "!").
int VirtualKeyCode(const QKeyEvent& event);

// The shift state: 1 for Shift, 2 for Ctrl, 4 for Alt, added up.
int ShiftState(Qt::KeyboardModifiers modifiers);

}  // namespace korvane::platform
