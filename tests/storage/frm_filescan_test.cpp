/*
 * Drives the window that shows a walk's progress, first with figures passed in directly, then as
 * the progress receiver of a real RebuildList. It stays hidden up to 1024 files seen, and once
 * shown it refuses to close until sbAllowUnload is called, which is why tests that show it make
 * that call before they end.
 */
#include "storage/frm_filescan.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "core/paths.h"
#include "storage/list_file.h"
#include "support/temp_folder.h"

namespace korvane {
namespace {

TEST(frmFilescan, ShowsOnlyPast1024FilesWithTheFigures) {
    frmFilescan window;
    EXPECT_EQ(window.windowTitle(), "Analyzing . . .");
    // Exactly 1024 is still too few, and the text keeps its starting value.
    window.sbProgress(1000, 1024);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.listText(), "Listed: 0");
    window.sbProgress(1500, 2048);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.listText(), "Listed: 1500 | Total: 2048");
    window.sbAllowUnload();
    window.close();
}

TEST(frmFilescan, RefusesToCloseUntilAllowed) {
    frmFilescan window;
    window.sbProgress(2000, 2000);
    ASSERT_TRUE(window.isVisible());
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());
    window.sbAllowUnload();
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
}

TEST(frmFilescan, WalkOf1025FilesShowsTheWindowByItsLastReport) {
    testing::TempFolder temp;
    // Odd numbers from 0 to 1024 become pictures: 512 listed, while the 513 text files only add to
    // the total of 1025.
    for (int i = 0; i < 1025; ++i)
        temp.MakeFile(std::to_string(i) + (i % 2 ? ".jpg" : ".txt"));
    Session session;
    SetRootFolder(session, temp.path().string());
    frmFilescan window;
    RebuildList(session, window);
    EXPECT_TRUE(window.isShownOnce());
    EXPECT_EQ(window.listText(), "Listed: 512 | Total: 1025");
    window.sbAllowUnload();
}

TEST(frmFilescan, WalkWindowSetsAndRestoresTheBusyPointer) {
    {
        // The inner scope destroys the window, which must take the wait cursor with it.
        const auto progress = OpenFilescanWindow();
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace korvane
