#pragma once

#include <QLabel>
#include <QWidget>
#include <memory>

#include "storage/folder_scan.h"

class QCloseEvent;

namespace korvane {

// The small window that shows how far a folder walk has come. It stays hidden for trees of up to
// 1,024 files, and refuses to close until the walk allows it.
class frmFilescan final : public QWidget, public ScanProgress {
  public:
    frmFilescan();

    // Refreshes "Listed: n | Total: m"; shows the window the first time more than 1,024 files
    // have been seen; lets the event loop run.
    void sbProgress(std::int32_t listed, std::int32_t seen);
    // From now on the window may close.
    void sbAllowUnload() { UnloadAllowed = true; }

    void Progress(std::int32_t listed, std::int32_t seen) override { sbProgress(listed, seen); }

    bool isShownOnce() const { return IsShown; }
    QString listText() const { return lblList->text(); }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    QLabel* lblDesc;
    QLabel* lblList;
    bool IsShown = false;
    bool UnloadAllowed = false;
};

// The progress window for one walk: loaded hidden with the busy pointer over the whole screen;
// when released it restores the pointer, allows itself to close and goes away.
std::unique_ptr<ScanProgress> OpenFilescanWindow();

}  // namespace korvane
