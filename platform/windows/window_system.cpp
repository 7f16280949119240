#include "platform/window_system.h"

#include "platform/windows/win32.h"

#include <QWindow>

namespace korvane::platform {

// Windows flags a repeated key press itself; there is nothing to switch on.
bool UseDetectableAutoRepeat() {
    return false;
}

void ShowEmptyWindowTitle(QWindow* window) {
    if (window == nullptr || window->winId() == 0)
        return;
    ::SetWindowTextW(reinterpret_cast<HWND>(window->winId()), L"");
}

// Windows tells Qt of every size it gives a window.
std::optional<QSize> WindowSizeOnScreen(QWindow*) {
    return std::nullopt;
}

int DigitOfScanCode(std::uint32_t scanCode) {
    // Keyboard scan codes of the key row: 1 to 9 are 0x02 to 0x0A, 0 is 0x0B.
    if (scanCode < 0x02 || scanCode > 0x0B)
        return -1;
    return scanCode == 0x0B ? 0 : static_cast<int>(scanCode) - 1;
}

std::string ScreenColourProfile() {
    return {};  // pictures are shown as they are stored there
}

}  // namespace korvane::platform
