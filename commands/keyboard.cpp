/*
 * Records ordinary key presses in the view state and acts on the release that matches, so a
 * release whose press went to another window runs nothing. A Ctrl chord goes the other way round:
 * it runs on the press and clears the record, leaving its release without effect. While GotoActive
 * is set, releases go to GotoKey, which edits the typed id until Enter or Escape ends the mode.
 */
#include "commands/keyboard.h"

#include <charconv>
#include <limits>

#include "platform/virtual_keys.h"
#include "viewer/navigation.h"
#include "viewer/status_line.h"

namespace korvane {

using namespace platform;

namespace {

// The typed file id: empty, or too large for 32 bits, gives 0.
std::int32_t FileId(const std::string& digits) {
    std::int32_t n = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // Digits past the 32-bit range, such as 99999999999, make from_chars report an error; the 0
    // returned lies below the first valid id, so GotoKey refuses it.
    return error == std::errc() && end == digits.data() + digits.size() ? n : 0;
}

}  // namespace

void Keyboard::KeyDown(int code, int shift) {
    if (ControlChord(code, shift))
        return;
    state_.LastKeyCode = static_cast<std::int16_t>(code);
    state_.LastShift = static_cast<std::int16_t>(shift);
}

bool Keyboard::ControlChord(int code, int shift) {
    const CommandRow* row =
        (shift & 2) != 0 && !state_.GotoActive ? CommandOfKey(code | kKeyControlChord) : nullptr;
    if (row == nullptr)
        return false;
    state_.LastKeyCode = 0;  // its key-up runs nothing
    state_.LastShift = 0;
    if (chordHeld_ == code)
        return true;  // held: the press repeats
    chordHeld_ = code;
    if (window_.IsForeground() && IsAllowed(*row, state_, list_, false))
        commands_.Run(*row);
    return true;
}

void Keyboard::KeyUp(int code, int shift) {
    if (code == chordHeld_)
        chordHeld_ = 0;
    // Key and modifiers must both match the press: a plain key pressed with Ctrl, but released
    // after Ctrl, arrives with shift 0 against a stored 2 and is dropped.
    if (!window_.IsForeground() || code != state_.LastKeyCode || shift != state_.LastShift)
        return;
    state_.LastKeyCode = 0;
    state_.LastShift = 0;
    if (state_.GotoActive) {
        GotoKey(code);
    } else {
        // A key with Ctrl held runs its own command where it has one (Ctrl+Z); otherwise a
        // modifier changes nothing.
        const CommandRow* row = (shift & 2) != 0 ? CommandOfKey(code | kKeyControlChord) : nullptr;
        if (row == nullptr)
            row = CommandOfKey(code);
        if (row != nullptr && IsAllowed(*row, state_, list_, false))
            commands_.Run(*row);
    }
}

void Keyboard::GotoKey(int code) {
    bool restore = false;
    if (code >= kKeyDigit0 && code <= kKeyDigit0 + 9) {
        state_.GotoText.push_back(static_cast<char>('0' + code - kKeyDigit0));
    } else if (code >= kKeyKeypad0 && code <= kKeyKeypad0 + 9) {
        state_.GotoText.push_back(static_cast<char>('0' + code - kKeyKeypad0));
    } else if (code == kKeyBackspace) {
        if (!state_.GotoText.empty())
            state_.GotoText.pop_back();
    } else if (code == kKeyEnter) {
        const std::int32_t n = FileId(state_.GotoText);
        if (n >= 1 && n <= list_.LiveCount()) {
            state_.CurrentIndex = n;
            window_.Navigate(kGoto);
        } else {
            restore = true;
        }
        state_.GotoActive = false;
    } else if (code == kKeyEscape) {
        state_.GotoActive = false;
        restore = true;
    }

    // Any key but Enter and Escape ends here, even one that changed nothing, and the prompt is
    // shown again with the digits so far.
    if (state_.GotoActive) {
        window_.ShowMessage(kGotoPrompt, "", state_.GotoText + "#");
        return;
    }
    state_.GotoText.clear();
    if (!state_.ShowMessages)
        window_.SetStatusVisible(false);
    // Set only when the mode ended without a jump.
    if (restore) {
        if (list_.LiveCount() == 0) {
            window_.ShowMessage(kNoImages, "", "");
        } else {
            window_.ShowMessage(ReportCode(state_), "", "");
        }
    }
}

}  // namespace korvane
