#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "core/fenwick.h"

namespace korvane {

// The in-memory list of every picture below the root folder with its lap state.
//
// Entries are numbered from 1; every query that answers an index answers 0 for none. An entry is
// live while its Removed flag is 0 and eligible (for a random pick) while both flags are 0.
//
// The three counters are kept step by step and may drift from the flags (MarkRemoved leaves
// UnshownCount high for an entry that was still unshown, a loaded UnshownCount is taken as
// stored); ResetLap and CountLive bring them back in line. The queries look only at the flags.
//
// Paths live packed in one byte arena, and two Fenwick trees over the live and eligible flags
// answer the order queries in O(log n): the list of a million-picture tree stays small and the
// next random picture is found without walking it. While a list is filled the trees wait: the
// first query or mark after it builds both in one linear pass; an append to a list in use extends
// them in O(log n).
class PictureList {
  public:
    // Slots the storage grows by when an append finds no free one.
    static constexpr std::int32_t kGrowthStep = 10000;

    PictureList() = default;

    std::int32_t EntryCount() const { return static_cast<std::int32_t>(shown_.size()); }
    std::int32_t UnshownCount() const { return unshownCount_; }
    std::int32_t LiveCount() const { return liveCount_; }
    std::int32_t FilesSeen() const { return filesSeen_; }

    // The loader takes the stored count as it is, without a check against the flags.
    void SetUnshownCount(std::int32_t count) {
        unshownCount_ = count;
        ++revision_;
    }
    void CountFileSeen() { ++filesSeen_; }

    // An entry's fields; an index outside 1..EntryCount reads as a blank slot (empty path, flags
    // 0). The flags are the stored bytes; any non-zero value counts as set.
    std::string_view RelativePath(std::int32_t index) const;
    std::uint8_t Shown(std::int32_t index) const {
        return InRange(index) ? shown_[Slot(index)] : 0;
    }
    std::uint8_t Removed(std::int32_t index) const {
        return InRange(index) ? removed_[Slot(index)] : 0;
    }
    bool IsLive(std::int32_t index) const { return InRange(index) && removed_[Slot(index)] == 0; }

    // Appends an entry. The path is stored up to its first NUL.
    void Append(std::string_view relativePath, std::uint8_t shown = 0, std::uint8_t removed = 0);

    // Writes path over an entry's path of the same length (the same file, spelt otherwise), its
    // marks kept; false, and nothing changed, for any other length or an index outside the list.
    bool RespellPath(std::int32_t index, std::string_view path);

    // Reserves room for a known number of entries (and an eighth more, for entries that join
    // later) and at most pathBytes of paths. Reserved room that is never filled is never touched.
    void Reserve(std::int32_t entries, std::size_t pathBytes);

    // Slots the storage has room for: 1 for an empty list, growing by kGrowthStep spare slots
    // whenever an append finds none free, cut back to EntryCount by TrimStorage.
    std::int32_t SlotCount() const { return slotCount_; }

    // Cuts the storage back to exactly EntryCount entries (at least one slot), as SlotCount
    // tells; room for an eighth more stays reserved, untouched.
    void TrimStorage();

    // Bytes the list's storage occupies (of the path arena, the bytes in use).
    std::size_t MemoryBytes() const;

    // The nearest live entry at or after start; when there is none, with wrap the first live
    // entry from the front, without wrap the nearest live entry before start; else 0. Only
    // indexes 1..EntryCount are looked at.
    std::int32_t FindLiveEntry(std::int32_t start, bool wrap) const;

    // The n-th live entry in index order; 0 when n < 1 or there are fewer live entries.
    std::int32_t NthLiveEntry(std::int32_t n) const;

    // The target-th eligible entry when there is one (no random draw); otherwise, unless no entry
    // is eligible, a random eligible entry chosen with one RandomUpTo draw.
    std::int32_t PickRandomEntry(std::int32_t target) const;

    // The number of eligible entries (live and unshown), whatever UnshownCount says.
    std::int32_t CountEligible() const;

    // Starts a new lap: every live entry unshown, UnshownCount the number of live entries.
    // Removed entries keep their Shown flag.
    void ResetLap();

    // LiveCount becomes the number of live entries.
    void CountLive();

    // Marks an eligible entry shown and counts it off UnshownCount; otherwise does nothing.
    void MarkShown(std::int32_t index);

    // Marks a live entry removed and counts it off LiveCount (UnshownCount stays as it is);
    // otherwise does nothing.
    void MarkRemoved(std::int32_t index);

    // Gives an entry back the flags it had before a file action (its trash, its move aside), with
    // the counters following: live again, unshown again.
    void RestoreMarks(std::int32_t index, std::uint8_t shown, std::uint8_t removed);

    // The number of live entries at indexes 1..index (the entry itself included when live); 0 for
    // an index outside 1..EntryCount.
    std::int32_t LiveOrdinal(std::int32_t index) const;

    // Empties the list: no entries, one blank slot, all counters and FilesSeen 0.
    void ClearList();

    // Takes other's entries and counters in place of its own (a list built or read aside, once it
    // is complete). The revision moves on from this list's, so a save of the old list is never
    // taken for one of the new.
    void ReplaceWith(PictureList&& other);

    // Counts every change of what the list file stores (entries, flags, UnshownCount): equal
    // revisions mean nothing to save in between.
    std::uint64_t Revision() const { return revision_; }

    // Counts the laps begun in this list: each ResetLap, and each time another list takes its
    // place. Marks of another copy made in an earlier lap are not marks of this one.
    std::uint64_t Lap() const { return lap_; }

    // A copy of what the list file stores, to be written while this list goes on changing (on
    // another thread, say). The flags are copied; the paths are shared until either side appends.
    // The copy answers the entry and counter reads; its order queries are not prepared.
    PictureList Snapshot() const;

  private:
    // The paths, packed: path i occupies bytes[ends[i - 2] .. ends[i - 1]) (from 0 for the
    // first). Shared with snapshots, copied before a change while one holds it.
    struct PathArena {
        std::vector<char> bytes;
        std::vector<std::uint64_t> ends;
    };
    PathArena& OwnPaths();

    bool InRange(std::int32_t index) const { return index >= 1 && index <= EntryCount(); }
    static std::size_t Slot(std::int32_t index) { return static_cast<std::size_t>(index - 1); }
    bool IsEligibleSlot(std::size_t slot) const { return shown_[slot] == 0 && removed_[slot] == 0; }
    void EnsureIndex() const;

    std::shared_ptr<PathArena> paths_ = std::make_shared<PathArena>();
    std::vector<std::uint8_t> shown_;
    std::vector<std::uint8_t> removed_;
    // Derived from the flags; built on demand after a fill.
    mutable Fenwick live_;
    mutable Fenwick eligible_;
    mutable bool indexStale_ = true;

    std::int32_t unshownCount_ = 0;
    std::int32_t liveCount_ = 0;
    std::int32_t filesSeen_ = 0;
    std::int32_t slotCount_ = 1;
    std::uint64_t revision_ = 0;
    std::uint64_t lap_ = 0;
};

}  // namespace korvane
