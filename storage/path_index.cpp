/*
 * Maps a path to its entry number with a linear-probing hash table: the constructor fills it, and
 * Find repeats the same probe until a match or an empty slot.
 */
#include "storage/path_index.h"

#include <functional>

namespace korvane {

std::uint64_t PathIndex::Hash(std::string_view path) {
    return std::hash<std::string_view>{}(path);
}

PathIndex::PathIndex(const PictureList& list, std::int32_t first) : list_(list) {
    if (first < 1)
        first = 1;
    const std::int32_t count = list.EntryCount() >= first ? list.EntryCount() - first + 1 : 0;
    // At most half full: probes stay short.
    std::size_t size = 16;
    // 9 entries get 32 slots; a power of two lets mask_ pick the slot.
    while (size < 2 * static_cast<std::size_t>(count))
        size *= 2;
    slots_.assign(size, 0);
    mask_ = size - 1;
    for (std::int32_t i = first; i <= list.EntryCount(); ++i) {
        const std::uint64_t hash = Hash(list.RelativePath(i));
        std::uint64_t slot = hash & mask_;
        while (slots_[slot] != 0)
            slot = (slot + 1) & mask_;
        // Upper half: hash bits; lower half: the entry number, at least 1, so 0 can mean empty.
        slots_[slot] = (hash & 0xFFFFFFFF00000000u) | static_cast<std::uint32_t>(i);
    }
}

std::int32_t PathIndex::Find(std::string_view path) const {
    const std::uint64_t hash = Hash(path);
    const std::uint64_t tag = hash & 0xFFFFFFFF00000000u;
    for (std::uint64_t slot = hash & mask_; slots_[slot] != 0; slot = (slot + 1) & mask_) {
        if ((slots_[slot] & 0xFFFFFFFF00000000u) != tag)
            continue;
        const auto index = static_cast<std::int32_t>(slots_[slot] & 0xFFFFFFFFu);
        // Different paths can share a tag, so the text decides; of duplicates, the lowest entry is
        // met first.
        if (list_.RelativePath(index) == path)
            return index;
    }
    return 0;
}

}  // namespace korvane
