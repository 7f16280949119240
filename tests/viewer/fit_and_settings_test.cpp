/*
 * Checks how a picture is fitted into the client area and how stored setting texts are read, both
 * through free functions that need no window. The fit table gives a picture, a client area and the
 * expected size. The parser checks rest on one rule: a text that is no value of the asked kind
 * gives nullopt, so a caller can tell it from zero or false.
 */
#include <gtest/gtest.h>

#include "app/settings.h"
#include "viewer/rendering.h"

namespace korvane {
namespace {

TEST(FitToClient, Table) {
    struct Row {
        QSize picture, client, shown;
        bool reduced;
    };
    const Row rows[] = {
        {{1920, 1080}, {1920, 1080}, {1920, 1080}, false},  // exactly the client area
        {{800, 600}, {1920, 1080}, {800, 600}, false},      // smaller: own size
        {{1921, 1080}, {1920, 1080}, {1920, 1079}, true},   // one pixel wider: by width
        {{3840, 2160}, {1920, 1080}, {1920, 1080}, true},   // same aspect: width ratio
        {{4000, 3000}, {1920, 1080}, {1440, 1080}, true},   // too tall by width: height ratio
        {{3000, 500}, {1920, 1080}, {1920, 320}, true},     // panorama
        {{500, 3000}, {1920, 1080}, {180, 1080}, true},     // tall
    };
    // The third row by numbers: 1080 x 1920 / 1921 = 1079.4, which becomes 1079.
    for (const Row& row : rows) {
        const DisplayFit fit = FitToClient(row.picture, row.client);
        EXPECT_EQ(fit.size, row.shown) << row.picture.width() << "x" << row.picture.height();
        EXPECT_EQ(fit.reduced, row.reduced);
    }
}

TEST(SettingsText, BooleanAndNumberForms) {
    EXPECT_EQ(ParseBooleanText("True"), true);
    EXPECT_EQ(ParseBooleanText("False"), false);
    EXPECT_EQ(ParseBooleanText("0"), false);
    EXPECT_EQ(ParseBooleanText("-3"), true);
    EXPECT_EQ(ParseBooleanText("0.5"), true);
    EXPECT_EQ(ParseBooleanText("yes"), std::nullopt);
    EXPECT_EQ(ParseBooleanText(""), std::nullopt);

    // Halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    EXPECT_EQ(ParseByteText("2.5"), 2);
    EXPECT_EQ(ParseByteText("3.5"), 4);
    EXPECT_EQ(ParseByteText("7"), 7);
    EXPECT_EQ(ParseByteText("300"), std::nullopt);
    EXPECT_EQ(ParseByteText("-1"), std::nullopt);
    EXPECT_EQ(ParseByteText("x"), std::nullopt);
    EXPECT_EQ(ParseInt16Text("3"), 3);
    EXPECT_EQ(ParseInt16Text("-32768"), -32768);
    EXPECT_EQ(ParseInt16Text("32768"), std::nullopt);
    EXPECT_EQ(ParseInt16Text("a"), std::nullopt);
    EXPECT_EQ(BooleanText(true), "True");
}

}  // namespace
}  // namespace korvane
