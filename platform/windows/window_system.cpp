#include "platform/window_system.h"

#include "platform/windows/win32.h"

#include <QFile>
#include <QWindow>
#include <cwchar>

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

std::string ScreenColourProfile(QWindow* window) {
    const HMONITOR monitor =
        window != nullptr
            ? ::MonitorFromWindow(reinterpret_cast<HWND>(window->winId()), MONITOR_DEFAULTTONEAREST)
            : ::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    if (monitor == nullptr || !::GetMonitorInfoW(monitor, &info))
        return {};
    const HDC display = ::CreateDCW(L"DISPLAY", info.szDevice, nullptr, nullptr);
    if (display == nullptr)
        return {};
    DWORD length = MAX_PATH;
    std::wstring path(length, L'\0');
    const bool named = ::GetICMProfileW(display, &length, path.data()) != FALSE;
    ::DeleteDC(display);
    if (!named)
        return {};
    path.resize(std::wcslen(path.c_str()));
    // A profile is a few kilobytes; anything past 4 MB is not one.
    QFile file(QString::fromStdWString(path));
    if (!file.open(QIODevice::ReadOnly) || file.size() > (qint64{4} << 20))
        return {};
    const QByteArray bytes = file.readAll();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace korvane::platform
