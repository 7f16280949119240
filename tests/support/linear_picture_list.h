/*
 * Keeps a list of two-flag entries and answers by scanning them, as a yardstick for an indexed
 * list. Indexes count from 1, and 0 means no entry was found. The two counts are stored, not
 * derived: ResetLap and CountLive compute them from the flags, and the Mark methods only lower
 * them, so after entries is filled directly both must run first.
 */
#pragma once

#include <cstdint>
#include <vector>

#include "core/random.h"

namespace korvane::testing {

// The list's flag operations done the plain way, one pass over the entries per query, as the
// behaviour is written. The indexed PictureList must answer exactly as this does; the benchmarks
// time it beside the indexed one.
struct LinearPictureList {
    struct Flags {
        std::uint8_t shown = 0;
        std::uint8_t removed = 0;
    };
    std::vector<Flags> entries;  // entry i at entries[i - 1]
    std::int32_t unshownCount = 0;
    std::int32_t liveCount = 0;

    std::int32_t Count() const { return static_cast<std::int32_t>(entries.size()); }
    bool Live(std::int32_t i) const {
        return entries[static_cast<std::size_t>(i - 1)].removed == 0;
    }
    bool Eligible(std::int32_t i) const {
        const auto& e = entries[static_cast<std::size_t>(i - 1)];
        return e.shown == 0 && e.removed == 0;
    }

    std::int32_t FindLiveEntry(std::int32_t start, bool wrap) const {
        // Bounds the second pass, so a start beyond the end still searches the whole list. With
        // five entries, only 2 and 3 live, start 4 finds nothing ahead; wrap then gives 2, and the
        // backward search gives 3.
        const std::int32_t last = start < Count() ? start : Count();
        for (std::int32_t i = start < 1 ? 1 : start; i <= Count(); ++i) {
            if (Live(i))
                return i;
        }
        if (wrap) {
            for (std::int32_t i = 1; i <= last; ++i) {
                if (Live(i))
                    return i;
            }
        } else {
            for (std::int32_t i = last; i >= 1; --i) {
                if (Live(i))
                    return i;
            }
        }
        return 0;
    }

    std::int32_t NthLiveEntry(std::int32_t n) const {
        std::int32_t k = 0;
        for (std::int32_t i = 1; i <= Count(); ++i) {
            // k moves on live entries alone, so n below 1 or above their number gives 0.
            if (Live(i) && ++k == n)
                return i;
        }
        return 0;
    }

    std::int32_t PickRandomEntry(std::int32_t target) const {
        std::vector<std::int32_t> table;
        table.reserve(entries.size());
        std::int32_t k = 0;
        for (std::int32_t i = 1; i <= Count(); ++i) {
            if (!Eligible(i))
                continue;
            // A target from 1 to the number of eligible entries is answered without a random draw;
            // anything else falls through to the draw.
            if (++k == target)
                return i;
            table.push_back(i);
        }
        if (k == 0)
            return 0;
        return table[static_cast<std::size_t>(RandomUpTo(k - 1))];
    }

    void ResetLap() {
        unshownCount = 0;
        for (auto& e : entries) {
            if (e.removed == 0) {
                e.shown = 0;
                ++unshownCount;
            }
        }
    }

    void CountLive() {
        liveCount = 0;
        for (std::int32_t i = 1; i <= Count(); ++i)
            liveCount += Live(i) ? 1 : 0;
    }

    void MarkShown(std::int32_t i) {
        if (!Eligible(i))
            return;
        entries[static_cast<std::size_t>(i - 1)].shown = 1;
        --unshownCount;
    }

    void MarkRemoved(std::int32_t i) {
        if (!Live(i))
            return;
        entries[static_cast<std::size_t>(i - 1)].removed = 1;
        --liveCount;
    }

    // A removed index gets the ordinal of the last live entry before it: with only entry 2 of
    // three removed, 2 gives 1 and 3 gives 2.
    std::int32_t LiveOrdinal(std::int32_t index) const {
        std::int32_t k = 0;
        for (std::int32_t i = 1; i <= Count(); ++i) {
            k += Live(i) ? 1 : 0;
            if (i == index)
                return k;
        }
        return 0;
    }
};

}  // namespace korvane::testing
