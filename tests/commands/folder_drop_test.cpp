#include "commands/folder_drop.h"

#include <gtest/gtest.h>

#include <QMimeData>
#include <QUrl>

namespace korvane {
namespace {

#ifdef _WIN32
const char kFolder[] = "C:/Pics/My Folder";
const char kNative[] = "C:\\Pics\\My Folder";
#else
const char kFolder[] = "/pics/My Folder";
const char kNative[] = "/pics/My Folder";
#endif

TEST(FolderDrop, OnlyOneLocalItemIsAccepted) {
    QMimeData none, text, two, remote, one, empty;
    text.setText("hello");
    two.setUrls({QUrl::fromLocalFile("/pics/a"), QUrl::fromLocalFile("/pics/b")});
    remote.setUrls({QUrl("https://example.org/a.jpg")});
    one.setUrls({QUrl::fromLocalFile(kFolder)});
    empty.setData(QStringLiteral("text/uri-list"), QByteArray());  // a file list of no items
    const std::string invalid = "Drag'n'Drop: invalid data type";
    EXPECT_EQ(CheckDrag(nullptr).refusal, invalid);
    EXPECT_EQ(CheckDrag(&none).refusal, invalid);
    EXPECT_EQ(CheckDrag(&text).refusal, invalid);
    EXPECT_EQ(CheckDrag(&remote).refusal, invalid);
    EXPECT_EQ(CheckDrag(&two).refusal, "Drag'n'Drop: move only single folder here");
    EXPECT_FALSE(CheckDrag(&two).item);
    EXPECT_EQ(CheckDrag(&empty).refusal, "Drag'n'Drop: move only single folder here");
    EXPECT_EQ(CheckDrag(&one).item, kNative);
    EXPECT_EQ(CheckDrag(&one).refusal, "");

#ifdef _WIN32
    // Explorer's drop, as Qt hands it over: a drive's folder or a share's, named as Windows names
    // them (never "/C:/...", which does not exist).
    for (const auto& [list, native] :
         {std::pair<QByteArray, std::string>{"file:///C:/Pics/My%20Folder\r\n", kNative},
          {"file://server/share/pics\r\n", "\\\\server\\share\\pics"}}) {
        QMimeData dropped;
        dropped.setData(QStringLiteral("text/uri-list"), list);
        EXPECT_EQ(CheckDrag(&dropped).item, native) << list.toStdString();
    }
#else
    // A folder whose name is not valid text arrives as its own bytes, as the file manager wrote
    // them.
    QMimeData odd;
    odd.setData(QStringLiteral("text/uri-list"), "# a comment\r\nfile:///pics/caf%E9%20x\r\n");
    EXPECT_EQ(CheckDrag(&odd).item, "/pics/caf\xE9 x");
#endif
}

}  // namespace
}  // namespace korvane
