#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// A file under one of target's temporary names: how long since it was written, and whether it was
// written to the end (a writer that was killed before its rename, or whose rename a lost
// connection cut short, leaves a finished one; one killed while writing, an unfinished one).
struct Temporary {
    std::string path;
    std::int64_t ageSeconds = 0;
    bool finished = false;
};
// The temporaries of target in its folder: regular files of the user's own (per system).
std::vector<Temporary> TemporariesOf(const std::string& target);

// Removes what earlier writers of target left behind when they were killed while writing: the
// unfinished temporaries that nobody has written for a while (a writer at work keeps its file
// fresh), and this process's own that could not be removed when their write failed (RemoveLater:
// the share was gone). A finished one of another process holds a whole file, and is left to
// whoever knows what it holds (a copy the user keeps under such a name, it may be).
void RemoveStaleTemporaries(const std::string& target);
void RemoveLater(const std::string& temporary);

}  // namespace korvane::platform
