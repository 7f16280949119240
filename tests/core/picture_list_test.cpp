/*
 * Checks the list of pictures: its shown and removed marks, its two counters, and the queries that
 * find entries by position or at random. Entries are numbered from 1 and 0 means none; an entry is
 * live when not removed, and eligible when neither removed nor shown. Small lists written as
 * strings of flags pin down single rules, with the generator reseeded where the number of draws
 * matters. The last test runs random operations on the list and on a simple linear version side by
 * side and compares every answer.
 */
#include "core/picture_list.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/random.h"
#include "support/linear_picture_list.h"

namespace korvane {
namespace {

// Builds a list from one character per entry: '.' eligible, 's' shown, 'r' removed, 'b' both.
PictureList MakeList(const std::string& flags) {
    // For "..s.r" the result has four live entries, of which three are unshown.
    PictureList list;
    for (std::size_t i = 0; i < flags.size(); ++i) {
        const char c = flags[i];
        list.Append("p" + std::to_string(i + 1) + ".jpg", c == 's' || c == 'b',
                    c == 'r' || c == 'b');
    }
    // Sets the unshown count from the flags, which Append does not do: here to the number of live
    // entries. MarkShown below then lowers it by one for each mark.
    list.ResetLap();
    // ResetLap cleared the shown marks of live entries; put the wanted ones back.
    for (std::size_t i = 0; i < flags.size(); ++i) {
        // Entries with 'b' need no second mark, because ResetLap leaves removed entries as they
        // are.
        if (flags[i] == 's')
            list.MarkShown(static_cast<std::int32_t>(i + 1));
    }
    list.CountLive();
    return list;
}

// The next value the generator would give, without disturbing a test's expectations: callers
// reseed afterwards.
double PeekAfter(std::uint64_t seed, int draws) {
    // With draws at 0 the result is the very first value after seeding.
    SeedRandom(seed);
    for (int i = 0; i < draws; ++i)
        NextRandom();
    return NextRandom();
}

TEST(PictureList, EmptyListAnswersZeroAndKeepsCountersAtZero) {
    PictureList list;
    EXPECT_EQ(list.EntryCount(), 0);
    // An empty list still has one blank slot, which is why asking for the path of entry 1 gives an
    // empty text.
    EXPECT_EQ(list.SlotCount(), 1);
    EXPECT_EQ(list.NthLiveEntry(1), 0);
    EXPECT_EQ(list.PickRandomEntry(1), 0);
    EXPECT_EQ(list.LiveOrdinal(1), 0);
    EXPECT_EQ(list.FindLiveEntry(1, true), 0);
    EXPECT_EQ(list.FindLiveEntry(1, false), 0);
    EXPECT_EQ(list.RelativePath(1), "");
    list.ResetLap();
    list.CountLive();
    EXPECT_EQ(list.UnshownCount(), 0);
    EXPECT_EQ(list.LiveCount(), 0);
}

TEST(PictureList, AllRemovedListHasNothingToPickOrFind) {
    PictureList list = MakeList("rrbr");
    EXPECT_EQ(list.LiveCount(), 0);
    EXPECT_EQ(list.UnshownCount(), 0);
    // Targets below, inside and above the range all fall through to the random choice, which must
    // cope with having no candidates.
    for (int target : {-1, 0, 1, 4, 9})
        EXPECT_EQ(list.PickRandomEntry(target), 0) << target;
    for (int start = 1; start <= 4; ++start) {
        EXPECT_EQ(list.FindLiveEntry(start, true), 0);
        EXPECT_EQ(list.FindLiveEntry(start, false), 0);
    }
    EXPECT_EQ(list.NthLiveEntry(1), 0);
    EXPECT_EQ(list.LiveOrdinal(3), 0);
}

TEST(PictureList, MarksChangeOnlyWhatTheyMay) {
    PictureList list = MakeList("..s.r");
    ASSERT_EQ(list.UnshownCount(), 3);
    ASSERT_EQ(list.LiveCount(), 4);

    // Neither call may lower the unshown count: entry 3 was counted off before, and entry 5 was
    // never part of it.
    list.MarkShown(3);  // already shown
    list.MarkShown(5);  // removed
    EXPECT_EQ(list.UnshownCount(), 3);
    EXPECT_EQ(list.Shown(5), 0);

    list.MarkShown(1);
    EXPECT_EQ(list.Shown(1), 1);
    EXPECT_EQ(list.UnshownCount(), 2);

    // Removing an unshown entry leaves UnshownCount one too high until the next lap.
    list.MarkRemoved(2);
    // Removing the same entry twice must lower the live count once, from 4 to 3.
    list.MarkRemoved(2);
    EXPECT_EQ(list.LiveCount(), 3);
    EXPECT_EQ(list.UnshownCount(), 2);
    // Entries 1 and 3 are shown, 2 and 5 removed, so 4 is the answer although the counter claims
    // two.
    EXPECT_EQ(list.PickRandomEntry(1), 4);  // the only eligible entry left

    list.ResetLap();
    list.CountLive();
    EXPECT_EQ(list.UnshownCount(), list.LiveCount());
    EXPECT_EQ(list.UnshownCount(), 3);
    EXPECT_EQ(list.Shown(2), 0);  // removed before the reset, still unshown
    EXPECT_EQ(list.Shown(3), 0);
}

TEST(PictureList, ResetLapKeepsShownMarkOfRemovedEntries) {
    // Entries 1, 3 and 4 are live, so the new lap has three unshown pictures; the mark on the
    // removed entry 2 survives.
    PictureList list = MakeList(".b.s");
    list.ResetLap();
    EXPECT_EQ(list.Shown(2), 1);
    EXPECT_EQ(list.Shown(4), 0);
    EXPECT_EQ(list.UnshownCount(), 3);
}

TEST(PictureList, PickRandomEntryFindsTargetWithoutDrawingAndDrawsOnlyInFallback) {
    // Eligible entries at 2, 5, 9 and 11.
    PictureList list = MakeList("s.rs.sss.s.r");
    // Live is wider than eligible: entry 1 is shown and still counts as the first live one.
    ASSERT_EQ(list.NthLiveEntry(1), 1);

    constexpr std::uint64_t kSeed = 77;
    // Taken before the real run, as the value the generator must still give next if the pick drew
    // nothing.
    const double firstDraw = PeekAfter(kSeed, 0);
    SeedRandom(kSeed);
    // Target 3 means the third eligible entry, which is 9.
    EXPECT_EQ(list.PickRandomEntry(3), 9);
    EXPECT_EQ(NextRandom(), firstDraw) << "a target inside the eligible entries draws nothing";

    const std::int32_t eligible[] = {2, 5, 9, 11};
    for (std::uint64_t seed = 0; seed < 40; ++seed) {
        // One target above the four eligible entries and two below 1; each must lead to the random
        // choice.
        for (std::int32_t target : {7, 0, -3}) {
            SeedRandom(seed);
            // Repeats the draw that the fallback makes: a number from 1 to 4, used as the position
            // among the eligible entries.
            const std::int32_t j = RandomUpTo(3) + 1;
            const double afterOneDraw = NextRandom();
            // The same seed again, so that the list's own draw gives the same number.
            SeedRandom(seed);
            EXPECT_EQ(list.PickRandomEntry(target), eligible[j - 1]);
            EXPECT_EQ(NextRandom(), afterOneDraw) << "the fallback draws exactly once";
        }
    }
}

TEST(PictureList, PickRandomEntryUnderDriftedCounter) {
    // A list file may carry any UnshownCount; navigation derives its target from it.
    PictureList list = MakeList("s.s.");
    // Two entries are eligible but targets now run up to 10; those above 2 must still end at entry
    // 2 or 4.
    list.SetUnshownCount(10);
    SeedRandom(5);
    for (int i = 0; i < 50; ++i) {
        const std::int32_t picked = list.PickRandomEntry(RandomUpTo(list.UnshownCount() - 1) + 1);
        EXPECT_TRUE(picked == 2 || picked == 4) << picked;
    }
    // Even a negative count must not keep the list from finding a picture that is there.
    list.SetUnshownCount(-4);
    EXPECT_NE(list.PickRandomEntry(RandomUpTo(list.UnshownCount() - 1) + 1), 0);
    // The new lap counts afresh from the flags, which ends the drift: four live entries, count 4.
    list.ResetLap();
    EXPECT_EQ(list.UnshownCount(), 4);
}

TEST(PictureList, FindLiveEntryWrapsToFrontOrStepsBack) {
    // Entries 1 and 3 are live. The flag decides what happens when no live entry follows the
    // start: from 4, true goes round to the first one, 1, and false goes back to the nearest one,
    // 3.
    PictureList list = MakeList(".r.rrrrr");
    EXPECT_EQ(list.FindLiveEntry(4, true), 1);
    EXPECT_EQ(list.FindLiveEntry(4, false), 3);
    EXPECT_EQ(list.FindLiveEntry(2, true), 3);
    // A live start is its own answer.
    EXPECT_EQ(list.FindLiveEntry(3, false), 3);
    EXPECT_EQ(list.FindLiveEntry(8, false), 3);
    // Starts outside 1..EntryCount look only at the entries there are.
    EXPECT_EQ(list.FindLiveEntry(0, false), 1);
    EXPECT_EQ(list.FindLiveEntry(20, true), 1);
    EXPECT_EQ(list.FindLiveEntry(20, false), 3);
    // Shown plays no part.
    EXPECT_EQ(MakeList("rs.").FindLiveEntry(1, true), 2);
}

TEST(PictureList, LiveOrdinalAndNthLiveEntry) {
    // Entries 2, 3 and 5 are live. For those the two queries undo each other: entry 5 has ordinal
    // 3, and the third live entry is 5.
    PictureList list = MakeList("r.sr.r");
    EXPECT_EQ(list.LiveOrdinal(1), 0);  // removed, nothing live before it
    EXPECT_EQ(list.LiveOrdinal(2), 1);
    EXPECT_EQ(list.LiveOrdinal(3), 2);
    EXPECT_EQ(list.LiveOrdinal(4), 2);  // removed: the nearest live entry before it
    EXPECT_EQ(list.LiveOrdinal(5), 3);
    // Indices outside the list give 0 and are not moved to the nearest entry; 7 is just past the
    // six entries.
    EXPECT_EQ(list.LiveOrdinal(0), 0);
    EXPECT_EQ(list.LiveOrdinal(7), 0);
    EXPECT_EQ(list.NthLiveEntry(0), 0);
    EXPECT_EQ(list.NthLiveEntry(1), 2);
    EXPECT_EQ(list.NthLiveEntry(3), 5);
    EXPECT_EQ(list.NthLiveEntry(4), 0);
}

TEST(PictureList, StoresPathsUpToNulAndGrowsInSteps) {
    PictureList list;
    // Makes the number of files seen non-zero, so that the check after ClearList means something.
    list.CountFileSeen();
    // The length 12 is given because the text would otherwise end at the null: 7 characters, the
    // null and 4 more.
    list.Append(std::string("a/b.jpg\0junk", 12));
    EXPECT_EQ(list.RelativePath(1), "a/b.jpg");
    EXPECT_EQ(list.SlotCount(), 1);  // the blank slot took the first entry
    list.Append(std::string(256, 'x'));
    EXPECT_EQ(list.RelativePath(2).size(), 256u);
    // When storage is full it grows to the new entry's index plus 10000: 2 + 10000 here, and 10003
    // + 10000 after the loop below.
    EXPECT_EQ(list.SlotCount(), 10002);
    for (int i = 3; i <= 10003; ++i)
        list.Append("n.png");
    EXPECT_EQ(list.SlotCount(), 20003);
    // Gives up the spare slots but keeps the entries, the last one included.
    list.TrimStorage();
    EXPECT_EQ(list.SlotCount(), 10003);
    EXPECT_EQ(list.RelativePath(10003), "n.png");

    list.ClearList();
    EXPECT_EQ(list.EntryCount(), 0);
    EXPECT_EQ(list.FilesSeen(), 0);
    EXPECT_EQ(list.SlotCount(), 1);
    EXPECT_EQ(list.RelativePath(1), "");
}

// Random operation sequences on random lists: every query of the indexed list answers as the
// plain one-pass reference does, counters included.
TEST(PictureList, IndexedQueriesMatchLinearReference) {
    // A fixed seed makes a failure repeat exactly. It is a generator apart from the one the list
    // draws from, so the reseeding below does not disturb the choice of operations.
    std::mt19937 rng(12345);
    const auto below = [&rng](int n) {
        // Gives 0 to n - 1; n must be above 0 because of the remainder.
        return static_cast<std::int32_t>(rng() % static_cast<unsigned>(n));
    };
    for (int round = 0; round < 200; ++round) {
        // The first twenty rounds have 0 to 2 entries, where edge cases are most frequent; the
        // later ones have up to 119.
        std::int32_t n = below(round < 20 ? 3 : 120);
        PictureList list;
        testing::LinearPictureList ref;
        for (std::int32_t i = 0; i < n; ++i) {
            const auto shown = static_cast<std::uint8_t>(below(3) == 0);
            // Every third list has long removed stretches.
            const auto removed =
                static_cast<std::uint8_t>(round % 3 == 0 ? below(10) != 0 : below(4) == 0);
            list.Append("x.jpg", shown, removed);
            ref.entries.push_back({shown, removed});
        }
        // A stored UnshownCount need not match the flags.
        const std::int32_t stored = below(n + 3) - 1;
        // The stored count lies between -1 and n + 1, so it may be just outside what the list
        // could really have.
        list.SetUnshownCount(stored);
        ref.unshownCount = stored;

        for (int step = 0; step < 40; ++step) {
            if (below(9) == 0) {
                // An entry joins the list in use (its index is kept up to date, not rebuilt).
                const auto shown = static_cast<std::uint8_t>(below(3) == 0);
                const auto removed = static_cast<std::uint8_t>(below(4) == 0);
                list.Append("new.jpg", shown, removed);
                // The reference gets the flags alone. As both counters are compared below, this
                // also requires that Append leaves them unchanged.
                ref.entries.push_back({shown, removed});
                ++n;
            } else if (n > 0) {
                const std::int32_t i = below(n) + 1;
                // MarkShown gets five chances in eight, so that laps run low on unshown entries
                // and the random fallback is reached often.
                switch (below(8)) {
                    case 0:
                        list.MarkShown(i);
                        ref.MarkShown(i);
                        break;
                    case 1:
                        list.MarkRemoved(i);
                        ref.MarkRemoved(i);
                        break;
                    case 2:
                        list.ResetLap();
                        ref.ResetLap();
                        break;
                    case 3:
                        list.CountLive();
                        ref.CountLive();
                        break;
                    default:
                        list.MarkShown(i);
                        ref.MarkShown(i);
                        break;
                }
            }
            // The counters are compared after each step, before the queries, so a wrong one is
            // reported at the operation that caused it.
            ASSERT_EQ(list.UnshownCount(), ref.unshownCount);
            ASSERT_EQ(list.LiveCount(), ref.liveCount);
            // Goes from -1 to n + 1, so indices on both sides outside the list are asked for too.
            for (std::int32_t k = -1; k <= n + 1; ++k) {
                ASSERT_EQ(list.NthLiveEntry(k), ref.NthLiveEntry(k)) << k;
                ASSERT_EQ(list.LiveOrdinal(k), ref.LiveOrdinal(k)) << k;
                ASSERT_EQ(list.FindLiveEntry(k, true), ref.FindLiveEntry(k, true)) << k;
                ASSERT_EQ(list.FindLiveEntry(k, false), ref.FindLiveEntry(k, false)) << k;
                // k + 1 is never negative and stays far below 1000, so each pair of round and k
                // has its own seed.
                const auto seed = static_cast<std::uint64_t>(round * 1000 + k + 1);
                SeedRandom(seed);
                const std::int32_t picked = list.PickRandomEntry(k);
                // Drawn directly after the pick, it shows how far the pick moved the generator.
                const double next = NextRandom();
                // The reference starts from the same seed. If it picks the same entry and the next
                // value agrees as well, both used the generator alike.
                SeedRandom(seed);
                ASSERT_EQ(picked, ref.PickRandomEntry(k)) << k;
                ASSERT_EQ(next, NextRandom()) << "same number of draws";
            }
        }
    }
}

}  // namespace
}  // namespace korvane
