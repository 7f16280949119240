#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "viewer/view_state.h"

namespace korvane {

// The text forms of the stored settings, read back as the settings store always has: Boolean text
// is "True" or "False" (letter case aside) or a number (0 false, any other true); number text
// converts to the variable's type rounding half to even. Anything else is unreadable (nullopt).
std::optional<bool> ParseBooleanText(std::string_view text);
std::optional<std::int16_t> ParseInt16Text(std::string_view text);
std::optional<std::uint8_t> ParseByteText(std::string_view text);

std::string BooleanText(bool value);

// The per-user settings: application "Korvane", section "Cfg", text values.
class Settings {
  public:
    // The stored text of key, or nullopt when the key is missing.
    static std::optional<std::string> Read(const std::string& key);
    // Stores text under key; a failure is not reported.
    static void Write(const std::string& key, const std::string& text);

    // A Boolean key: its value, or fallback when missing or unreadable.
    static bool ReadBoolean(const std::string& key, bool fallback);
    static void WriteBoolean(const std::string& key, bool value) { Write(key, BooleanText(value)); }
};

// Every switch of the command table as stored (its default where nothing readable is).
void ReadSwitches(ViewState& state);

}  // namespace korvane
