#include "commands/folder_drop.h"

#include <gtest/gtest.h>

#include <QMimeData>
#include <QUrl>

namespace korvane {
namespace {

TEST(FolderDrop, OnlyOneLocalItemIsAccepted) {
    QMimeData none, text, two, remote, one, empty;
    text.setText("hello");
    two.setUrls({QUrl::fromLocalFile("/pics/a"), QUrl::fromLocalFile("/pics/b")});
    remote.setUrls({QUrl("https://example.org/a.jpg")});
    one.setUrls({QUrl::fromLocalFile("/pics/My Folder")});
    empty.setData(QStringLiteral("text/uri-list"), QByteArray());  // a file list of no items
    const std::string invalid = "Drag'n'Drop: invalid data type";
    EXPECT_EQ(CheckDrag(nullptr).refusal, invalid);
    EXPECT_EQ(CheckDrag(&none).refusal, invalid);
    EXPECT_EQ(CheckDrag(&text).refusal, invalid);
    EXPECT_EQ(CheckDrag(&remote).refusal, invalid);
    EXPECT_EQ(CheckDrag(&two).refusal, "Drag'n'Drop: move only single folder here");
    EXPECT_FALSE(CheckDrag(&two).item);
    EXPECT_EQ(CheckDrag(&empty).refusal, "Drag'n'Drop: move only single folder here");
    EXPECT_EQ(CheckDrag(&one).item, "/pics/My Folder");
    EXPECT_EQ(CheckDrag(&one).refusal, "");

    // A folder whose name is not valid text arrives as its own bytes, as the file manager wrote
    // them.
    QMimeData odd;
    odd.setData(QStringLiteral("text/uri-list"), "# a comment\r\nfile:///pics/caf%E9%20x\r\n");
    EXPECT_EQ(CheckDrag(&odd).item, "/pics/caf\xE9 x");
}

}  // namespace
}  // namespace korvane
