#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/picture_list.h"

namespace korvane::testing {

// The index of the entry with that path, 0 when there is none.
inline std::int32_t IndexOf(const PictureList& list, std::string_view path) {
    for (std::int32_t i = 1; i <= list.EntryCount(); ++i) {
        if (list.RelativePath(i) == path)
            return i;
    }
    return 0;
}

// One line per entry, "path SR" (its Shown and Removed flags); in path order when sorted (a walk
// finds files in no set order).
inline std::vector<std::string> Dump(const PictureList& list, bool sorted = false) {
    std::vector<std::string> lines;
    for (std::int32_t i = 1; i <= list.EntryCount(); ++i) {
        lines.push_back(std::string(list.RelativePath(i)) + " " + std::to_string(list.Shown(i)) +
                        std::to_string(list.Removed(i)));
    }
    if (sorted)
        std::sort(lines.begin(), lines.end());
    return lines;
}

}  // namespace korvane::testing
