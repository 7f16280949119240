/*
 * Checks that RandomUpTo yields every integer from zero to its limit, both ends included, for
 * positive and negative limits, and that reseeding repeats the draws.
 */
#include "core/random.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>

namespace korvane {
namespace {

TEST(RandomUpTo, CoversExactlyTheRangeOnEachSide) {
    SeedRandom(1);
    struct Case {
        std::int32_t limit;
        std::set<std::int32_t> values;
    };
    for (const Case& c :
         {Case{0, {0}}, Case{-1, {-1, 0}}, Case{3, {0, 1, 2, 3}}, Case{-3, {-3, -2, -1, 0}}}) {
        // The set drops repeats, so the comparison fails on a missed value as well as on one out
        // of range; limit -3 must give exactly four values.
        std::set<std::int32_t> seen;
        for (int i = 0; i < 2000; ++i)
            seen.insert(RandomUpTo(c.limit));
        EXPECT_EQ(seen, c.values) << c.limit;
    }
    // Ranges this wide cannot be covered by drawing, so the sign is what gets tested.
    for (int i = 0; i < 2000; ++i) {
        const std::int32_t high = RandomUpTo(INT32_MAX);
        const std::int32_t low = RandomUpTo(INT32_MIN);
        EXPECT_GE(high, 0);
        EXPECT_LE(low, 0);
        EXPECT_GE(low, INT32_MIN);
    }
}

TEST(RandomUpTo, SeedMakesDrawsRepeatable) {
    SeedRandom(42);
    const std::int32_t a = RandomUpTo(19000), b = RandomUpTo(19000);
    // The same seed must restart the sequence, giving a and then b again.
    SeedRandom(42);
    EXPECT_EQ(RandomUpTo(19000), a);
    EXPECT_EQ(RandomUpTo(19000), b);
    for (int i = 0; i < 1000; ++i) {
        const double r = NextRandom();
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
    }
}

}  // namespace
}  // namespace korvane
