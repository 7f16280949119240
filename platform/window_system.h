#pragma once

#include <QSize>
#include <cstdint>
#include <optional>
#include <string>

class QWindow;

// What the viewer needs of the window system beyond what Qt offers. Each call does nothing where
// the window system has no such thing (Wayland, offscreen, Windows).
namespace korvane::platform {

// A held key arrives as repeated presses and one release when it is let go. Without this, X11
// sends a release before every repeated press, and Qt recognises such a release only when its
// press is already queued behind it, which a busy server does not guarantee. True when the window
// system confirmed it: every key release it sends is then a key let go, even one Qt flags as a
// repeat (it does so for a release whose next press is already queued with the same time, which a
// busy server gives two quick taps). False where releases may be a repeat's (Wayland, Windows: Qt
// makes one before each repeated press there).
bool UseDetectableAutoRepeat();

// Gives the top-level window an empty title as the window manager or compositor shows it. Qt
// never hands an empty title to the window system (it puts the application's name in its place).
// On Wayland the window must be shown: its title belongs to the role the compositor gave it.
void ShowEmptyWindowTitle(QWindow* window);

// The window's size (logical pixels) as the window system has it now, where Qt may not know it:
// Qt takes a requested size for granted on X11, and a window manager that tiles refuses one
// without a word when nothing changes (no ConfigureNotify). Nothing where Qt hears of every size
// (Wayland, Windows).
std::optional<QSize> WindowSizeOnScreen(QWindow* window);

// The digit of the key-row key with this native scan code (0 to 9), or -1. On X11 and Wayland the
// scan code is the physical key, so Shift with a digit key still names its digit.
int DigitOfScanCode(std::uint32_t scanCode);

// The ICC profile of the screen window is on (nullptr: the primary one): on X11 the one a colour
// manager published (the _ICC_PROFILE property of the root window), on Windows the monitor's
// (the display's profile in the Windows colour system); empty where there is none, or no way to
// know (Wayland): sRGB.
std::string ScreenColourProfile(QWindow* window);

}  // namespace korvane::platform
