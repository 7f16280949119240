#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The names of the atomic writer's temporary files, the same on every platform: the target's name,
// a dot and six letters or digits. A later writer recognises its predecessors' leftovers by them.
namespace korvane::platform {

inline constexpr std::size_t kTempSuffix = 6;
inline constexpr std::string_view kTempLetters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// A fresh temporary name beside target. Safe on several threads at once.
std::string TempNameFor(const std::string& target);

// True when name (a bare file name) is a temporary name of the target whose bare name is given.
inline bool IsTempNameOf(std::string_view name, std::string_view targetName) {
    return name.size() == targetName.size() + 1 + kTempSuffix && name.starts_with(targetName) &&
           name[targetName.size()] == '.' &&
           name.find_first_not_of(kTempLetters, targetName.size() + 1) == std::string_view::npos;
}

// A temporary file not written for this many seconds belongs to a writer that is gone.
inline constexpr std::int64_t kStaleTempSeconds = 10;

// Every writer fills the first four bytes (the list's length field) last, so an unfinished file
// starts with four zero bytes; a copy the user made under a similar name does not. head holds the
// first bytes read, count how many there were.
inline bool LooksUnfinished(const std::uint8_t (&head)[4], std::size_t count) {
    return count < 4 || (head[0] | head[1] | head[2] | head[3]) == 0;
}

}  // namespace korvane::platform
