#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/picture_list.h"

namespace korvane {

// Finds an entry of a list by its path in constant time: which of a walk's pictures the list
// holds already, which entry of another copy of the list is the same picture. Eight bytes an
// entry, whatever the paths' lengths; the paths stay in the list, which must not change while
// the index is used.
class PathIndex {
  public:
    // Indexes list's entries first..EntryCount.
    explicit PathIndex(const PictureList& list, std::int32_t first = 1);

    // The entry holding path (the first of them, should several), 0 when none does.
    std::int32_t Find(std::string_view path) const;

  private:
    static std::uint64_t Hash(std::string_view path);

    const PictureList& list_;
    // Open addressing: each slot the entry's index in its low half and the high half of the
    // path's hash in its high half (most misses end without reading a path); 0 is empty.
    std::vector<std::uint64_t> slots_;
    std::uint64_t mask_ = 0;
};

}  // namespace korvane
