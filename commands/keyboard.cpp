#include "commands/keyboard.h"

#include <charconv>
#include <limits>

#include "viewer/navigation.h"
#include "viewer/status_line.h"

namespace korvane {

namespace {

enum Key : int {
    kKeyBackspace = 8,
    kKeyEnter = 13,
    kKeyEscape = 27,
    kKeySpace = 32,
    kKeyLeft = 37,
    kKeyUp = 38,
    kKeyRight = 39,
    kKeyDown = 40,
    kKeyDelete = 46,
    kKeyM = 77,
    kKeyKeypadPlus = 107,
};

// The typed file id: empty, or too large for 32 bits, gives 0.
std::int32_t FileId(const std::string& digits) {
    std::int32_t n = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    return error == std::errc() && end == digits.data() + digits.size() ? n : 0;
}

}  // namespace

void Keyboard::KeyDown(int code, int shift) {
    state_.LastKeyCode = static_cast<std::int16_t>(code);
    state_.LastShift = static_cast<std::int16_t>(shift);
}

void Keyboard::KeyUp(int code, int shift) {
    if (!target_.IsForeground() || code != state_.LastKeyCode || shift != state_.LastShift)
        return;
    state_.LastKeyCode = 0;
    state_.LastShift = 0;
    if (state_.GotoActive) {
        GotoKey(code);
    } else {
        Command(code);
    }
}

void Keyboard::Command(int code) {
    const bool slideshowOff = state_.SlideInterval == 0;
    switch (code) {
        case kKeyEscape:
            target_.CloseViewer(false);
            break;
        case kKeyKeypadPlus:
            target_.ZoomStep();
            break;
        case kKeyM:
            target_.HideWindow();
            break;
        case kKeyEnter:
            target_.ToggleFullScreen();
            break;
        case kKeyRight:
            if (slideshowOff)
                target_.Navigate(kRight);
            break;
        case kKeyLeft:
            if (slideshowOff)
                target_.Navigate(kLeft);
            break;
        case kKeyDelete:
        case kKeyDown:
            target_.RecycleCurrent();
            break;
        case kKeyUp:
            target_.StashCurrent();
            break;
        case kKeySpace:
            if (slideshowOff)
                target_.Navigate(kRandom);
            break;
        default:
            break;
    }
}

void Keyboard::GotoKey(int code) {
    bool restore = false;
    if (code >= 48 && code <= 57) {
        state_.GotoText.push_back(static_cast<char>(code));
    } else if (code >= 96 && code <= 105) {
        state_.GotoText.push_back(static_cast<char>(code - 48));
    } else if (code == kKeyBackspace) {
        if (!state_.GotoText.empty())
            state_.GotoText.pop_back();
    } else if (code == kKeyEnter) {
        const std::int32_t n = FileId(state_.GotoText);
        if (n >= 1 && n <= list_.LiveCount()) {
            state_.CurrentIndex = n;
            target_.Navigate(kGoto);
        } else {
            restore = true;
        }
        state_.GotoActive = false;
    } else if (code == kKeyEscape) {
        state_.GotoActive = false;
        restore = true;
    }

    if (state_.GotoActive) {
        target_.ShowMessage(kGotoPrompt, "", state_.GotoText + "#");
        return;
    }
    state_.GotoText.clear();
    if (!state_.ShowMessages)
        target_.SetStatusVisible(false);
    if (restore) {
        if (list_.LiveCount() == 0) {
            target_.ShowMessage(kNoImages, "", "");
        } else {
            target_.ShowMessage(state_.SlideInterval != 0 ? kSlideshowReport : kReport, "", "");
        }
    }
}

}  // namespace korvane
