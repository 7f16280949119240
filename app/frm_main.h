#pragma once

#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "app/command_binding.h"
#include "app/list_news.h"
#include "app/viewer_frame.h"
#include "commands/file_actions.h"
#include "commands/keyboard.h"
#include "commands/popup_menu.h"
#include "core/paths.h"
#include "core/session.h"
#include "imaging/gfl_ax.h"
#include "storage/list_keeper.h"
#include "viewer/keyed_box.h"
#include "viewer/navigation.h"
#include "viewer/read_ahead.h"
#include "viewer/slideshow.h"
#include "viewer/view_state.h"
#include "viewer/viewer_window.h"
#include "viewer/window_commands.h"

class QCloseEvent;
class QKeyEvent;
class QDragEnterEvent;
class QDragMoveEvent;
class QDropEvent;
class QMouseEvent;
class QResizeEvent;

namespace korvane {

// The viewer's one window: a black surface with the current picture, the status line in its
// top-left corner and the slideshow timer. It wires the window's events to the concerns that work
// on its state; closing it saves the list and ends the program.
class frmMain final : public QWidget,
                      public ViewerWindow,
                      public WindowCommands,
                      public ViewerFrame {
  public:
    // With readAheadObject, pictures are made on another thread with that imaging object (and,
    // with more, others made when a picture nobody wants cannot be stopped); without it, on the
    // window's.
    frmMain(Session& session, imaging::IGflAx& gfl, ListKeeper& keeper,
            imaging::IGflAx* readAheadObject = nullptr, ReadAhead::MoreObjects more = {});
    ~frmMain() override;

    // The load sequence: settings, window mode, show, slideshow, lap, first picture.
    void Load();
    // The system asks the program to end (a logout, a shutdown, a signal): as CloseViewer(false),
    // but a failed save is told on the standard error, with nobody left to click a box away.
    void EndOnRequest();
    // The process is ending without a close (the display went away), or a close is under way
    // when it does: the list is saved (or erased, as the close asked) unless that is done
    // already, waiting for a save under way on another thread. Nothing here may need the window
    // system. False when the list could not be saved (told on the standard error).
    bool SaveBeforeExit();
    // The process's exit status once the viewer closed: 1 when the list could not be saved.
    int ExitCode() const { return ending_.ExitCode(); }
    // A folder dropped on the window becomes the root: the old list saved, the new one loaded or
    // built, the stored slideshow applied again, and a random picture of the new root.
    void ChangeRoot(const std::string& path);

    // The viewer's parts, as the tests reach them.
    Navigation& navigation() { return navigation_; }
    ViewState& state() { return state_; }
    QLabel* statusLabel() const { return lblError; }
    QLabel* pictureLabel() const { return imgFullScr; }
    CommandTarget& commands() { return commands_; }
    Slideshow& slideshow() { return slideshow_; }
    FileActions& fileActions() { return fileActions_; }
    PopupMenu& popup() { return *popup_; }
    QTimer* slideTimer() const { return tmrSlide; }

    // ViewerWindow
    QSize ClientSize() const override;
    bool HasPicture() const override;
    void ClearPicture() override;
    void PlacePicture(const QImage& picture, QPoint topLeft) override;
    void ShowMessage(std::uint8_t code, const std::string& text1,
                     const std::string& text2) override;
    void AnnounceLastFile() override;
    void ShowAbout() override;

    // WindowCommands
    bool IsForeground() const override { return isActiveWindow() && !box_.Showing(); }
    void Navigate(std::uint8_t mode) override { navigation_.ShowPicture(mode); }
    void SetStatusVisible(bool visible) override;
    void StoreSetting(const std::string& key, const std::string& value) override;

    // ViewerFrame
    void TellOnStatusLine(const std::optional<std::string>& text) override;
    void ApplyFullScreen() override;
    void Minimise() override { showMinimized(); }
    void Zoom() override;
    void CloseViewer(bool erase) override;
    bool Closed() const override { return closing_; }
    bool Announcing() const override { return box_.Showing(); }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The window's exposures: a compositor that tells the window's scale only once it is mapped
    // (Wayland) changes its device pixels with no resize and no other screen.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // A box that holds the window until closed and takes its keys; the window in front again.
    void ShowKeyedBox(const QString& title, const QString& text);
    void ApplyWindowMode();
    // Lays the current picture out again once the window has the size the window manager gave it.
    void Relayout();
    // A random picture of the list just opened, under the stored slideshow; the look for new
    // pictures follows once it is on screen.
    void ShowFirstPicture();
    // The read-ahead made a picture: the one under way to the screen goes there.
    void PictureMade();
    // Pictures with a profile of their own in the colours of the screen the window is on (made
    // again when that changes).
    void FollowScreenColours();

    Session& session_;
    imaging::IGflAx& gfl_;
    ListKeeper& keeper_;
    ViewState state_;
    Navigation navigation_;
    QTimer* tmrSlide;
    Slideshow slideshow_;
    FileActions fileActions_;
    ListNews news_;
    ListEnding ending_;
    BoundCommands commands_;
    Keyboard keyboard_;
    std::unique_ptr<PopupMenu> popup_;
    QLabel* lblError;
    QLabel* imgFullScr;
    std::atomic<bool> closing_{false};
    // The window manager sizes the window when it gets round to it, not when Qt asks: a burst of
    // resizes is followed by one reload, once the size has settled.
    QTimer* relayout_;
    QSize laidOutFor_;  // the client size (device pixels) the picture on screen was fitted to
    bool reloadPending_ = false;  // "Fullscreen" waits for its new size before reloading
    bool quietClose_ = false;
    QPointer<QMessageBox> failureBox_;  // while it tells of a failed save at close
    KeyedBox box_;
    std::unique_ptr<ReadAhead> readAhead_;
    bool everyReleaseIsReal_ = false;  // key releases are never a repeat's (X11, as asked)
    std::string screenProfile_;        // the screen's colour profile the pictures are made for
};

}  // namespace korvane
