/*
 * Shows the progress of a folder walk in a small black window with two labels, sized in twips. The
 * walk holds a ScanProgress wrapper whose lifetime brackets the busy pointer and the window. Each
 * report passes through the wrapper to sbProgress, which keeps the window hidden for small trees
 * and otherwise updates the count and runs pending events. Closing is refused until the wrapper's
 * destructor permits it.
 */
#include "storage/frm_filescan.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>

namespace korvane {

namespace {

constexpr int kShowAfterFiles = 1024;

// Lengths in twips (1,440 to the logical inch) to pixels of the primary screen.
int Twips(int twips) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInch() : 96.0;
    // Adding 0.5 before the cast rounds a non-negative length to the nearest pixel: at 96 dpi,
    // 3675 twips give 245.
    return static_cast<int>(twips * dpi / 1440.0 + 0.5);
}

QLabel* MakeLabel(QWidget* parent, const QString& text, QRect twips, QColor color, double points) {
    auto* label = new QLabel(text, parent);
    label->setGeometry(Twips(twips.x()), Twips(twips.y()), Twips(twips.width()),
                       Twips(twips.height()));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Window, Qt::black);
    label->setPalette(palette);
    label->setAutoFillBackground(true);
    QFont font;
    font.setStyleHint(QFont::SansSerif);
    font.setFamily(QStringLiteral("Sans Serif"));
    font.setPointSizeF(points);
    label->setFont(font);
    return label;
}

class FilescanWindow final : public ScanProgress {
  public:
    FilescanWindow() : window_(std::make_unique<frmFilescan>()) {
        // Qt stacks override cursors, so this needs exactly one restore, made in the destructor.
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~FilescanWindow() override {
        QApplication::restoreOverrideCursor();
        // Must precede close(), since closeEvent ignores the request while UnloadAllowed is false.
        window_->sbAllowUnload();
        window_->close();
    }
    void Progress(std::int32_t listed, std::int32_t seen) override {
        window_->sbProgress(listed, seen);
    }

  private:
    std::unique_ptr<frmFilescan> window_;
};

}  // namespace

frmFilescan::frmFilescan()
    : QWidget(nullptr, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                           Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setWindowTitle(QStringLiteral("Analyzing . . ."));
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    setAutoFillBackground(true);
    setFixedSize(Twips(3675), Twips(1260));

    lblDesc = MakeLabel(this, QStringLiteral("Building file list. Wait. . ."),
                        QRect(60, 90, 3555, 255), QColor(0, 192, 0), 9.75);
    lblList = MakeLabel(this, QStringLiteral("Listed: 0"), QRect(60, 570, 3495, 375),
                        QColor(0, 255, 0), 12);
    lblList->setAlignment(Qt::AlignCenter);

    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Needs the fixed size set above, because rect().center() is half of it; subtracting that
        // turns the screen's centre into the window's top left corner.
        move(area.center() - rect().center());
    }
}

void frmFilescan::sbProgress(std::int32_t listed, std::int32_t seen) {
    // 1,024 files still return here, without running the event loop; 1,025 show the window.
    if (seen <= kShowAfterFiles)
        return;
    lblList->setText(QStringLiteral("Listed: %1 | Total: %2").arg(listed).arg(seen));
    if (!IsShown) {
        // Set before events run, so a nested call made by one of them skips this block.
        IsShown = true;
        show();
        QCoreApplication::processEvents();
        activateWindow();
        setFocus();
    }
    // Lets the new text paint and clicks be handled while the walk occupies this thread.
    QCoreApplication::processEvents();
}

void frmFilescan::closeEvent(QCloseEvent* event) {
    if (UnloadAllowed) {
        event->accept();
    } else {
        // An ignored close event leaves the window open; the walk's stop flag is not touched.
        event->ignore();
    }
}

std::unique_ptr<ScanProgress> OpenFilescanWindow() {
    return std::make_unique<FilescanWindow>();
}

}  // namespace korvane
