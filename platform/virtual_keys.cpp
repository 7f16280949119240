/*
 * Translates Qt's keys and modifiers into the program's own numbers. The overload for events tries
 * the physical digit row first and otherwise hands the key and modifiers to the table overload,
 * which works without an event.
 */
#include "platform/virtual_keys.h"

#include <QKeyEvent>

#include "platform/window_system.h"

namespace korvane::platform {

int VirtualKeyCode(int qtKey, Qt::KeyboardModifiers modifiers) {
    const bool keypad = modifiers & Qt::KeypadModifier;
    // Digits are consecutive in both numberings: Key_7 gives 48 + 7 = 55 on the main row and 96 +
    // 7 = 103 on the keypad.
    if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9)
        return (keypad ? kKeyKeypad0 : kKeyDigit0) + (qtKey - Qt::Key_0);
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return kKeyA + (qtKey - Qt::Key_A);
    switch (qtKey) {
        case Qt::Key_Backspace:
            return kKeyBackspace;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            return kKeyEnter;
        case Qt::Key_Escape:
            return kKeyEscape;
        case Qt::Key_Space:
            return kKeySpace;
        case Qt::Key_Left:
            return kKeyLeft;
        case Qt::Key_Up:
            return kKeyUp;
        case Qt::Key_Right:
            return kKeyRight;
        case Qt::Key_Down:
            return kKeyDown;
        case Qt::Key_Delete:
            return kKeyDelete;
        case Qt::Key_Plus:
            return keypad ? kKeyKeypadPlus : kKeyPlus;
        case Qt::Key_Shift:
            return kKeyShift;
        case Qt::Key_Control:
            return kKeyControl;
        case Qt::Key_Alt:
            return kKeyAlt;
        default:
            return kKeyNone;
    }
}

int VirtualKeyCode(const QKeyEvent& event) {
    if (!(event.modifiers() & Qt::KeypadModifier)) {
        // Compared with >= 0 because 0 is a digit too; -1 falls through to the key's own code.
        if (const int digit = DigitOfScanCode(event.nativeScanCode()); digit >= 0)
            return kKeyDigit0 + digit;
    }
    return VirtualKeyCode(event.key(), event.modifiers());
}

// The values are separate bits, so each sum is unique: Shift with Ctrl is 3, all three are 7.
int ShiftState(Qt::KeyboardModifiers modifiers) {
    return (modifiers & Qt::ShiftModifier ? 1 : 0) + (modifiers & Qt::ControlModifier ? 2 : 0) +
           (modifiers & Qt::AltModifier ? 4 : 0);
}

}  // namespace korvane::platform
