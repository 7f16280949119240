#pragma once

#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/command_binding.h"
#include "commands/file_actions.h"
#include "commands/keyboard.h"
#include "commands/popup_menu.h"
#include "core/paths.h"
#include "core/session.h"
#include "imaging/gfl_ax.h"
#include "storage/list_keeper.h"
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
class frmMain final : public QWidget, public ViewerWindow, public WindowCommands {
  public:
    // With readAheadObject, pictures are made on another thread with that imaging object (and,
    // with more, others made when a picture nobody wants cannot be stopped); without it, on the
    // window's.
    frmMain(Session& session, imaging::IGflAx& gfl, ListKeeper& keeper,
            imaging::IGflAx* readAheadObject = nullptr, ReadAhead::MoreObjects more = {});
    ~frmMain() override;

    // The load sequence: settings, window mode, show, slideshow, lap, first picture.
    void Load();
    // Ends the viewer: the list is saved (or, with erase, its file deleted) and the program ends.
    // A save that fails is told in a message box before the end.
    void CloseViewer(bool erase);
    // The system asks the program to end (a logout, a shutdown, a signal): as CloseViewer(false),
    // but a failed save is told on the standard error, with nobody left to click a box away.
    void EndOnRequest();
    // The process is ending without a close (the display went away), or a close is under way
    // when it does: the list is saved (or erased, as the close asked) unless that is done
    // already, waiting for a save under way on another thread. Nothing here may need the window
    // system. False when the list could not be saved (told on the standard error).
    bool SaveBeforeExit();
    bool Closed() const { return closing_; }
    // The process's exit status once the viewer closed: 1 when the list could not be saved.
    int ExitCode() const { return exitCode_; }
    // "Reset viewer": a new lap and a random picture.
    void ResetViewer();
    // "Rebuild list...": the list rebuilt by walking the root, saved, and a random picture.
    void RebuildList();
    // A text of its own on the status line (a refusal of the desktop, say); nothing for none.
    void TellOnStatusLine(const std::optional<std::string>& text);
    // "Update list": the pictures new below the root join the list, found in the background; the
    // status line tells how many once they have.
    void UpdateList();
    // "More formats": stored; turned on, the update brings the files of those formats in (turned
    // off, the entries they have stay).
    void SetMoreFormats(bool on);
    // A view mode (0 to 4): stored, and the picture loaded again under it.
    void SetViewMode(std::uint8_t mode);
    // The keypad's plus: the middle of the picture on screen fills the window.
    void ZoomStep();
    void HideWindow();
    // Enter: between full screen and the window, stored at once.
    void ToggleFullScreen();
    // A folder dropped on the window becomes the root: the old list saved, the new one loaded or
    // built, the stored slideshow applied again, and a random picture of the new root.
    void ChangeRoot(const std::string& path);

    Navigation& navigation() { return navigation_; }
    ViewState& state() { return state_; }
    QLabel* statusLabel() const { return lblError; }
    QLabel* pictureLabel() const { return imgFullScr; }

    // ViewerWindow
    QSize ClientSize() const override;
    bool HasPicture() const override;
    void ClearPicture() override;
    void PlacePicture(const QImage& picture, QPoint topLeft) override;
    void ShowMessage(std::uint8_t code, const std::string& text1,
                     const std::string& text2) override;
    void AnnounceLastFile() override;

    // WindowCommands
    bool IsForeground() const override { return isActiveWindow() && announcing_ == nullptr; }
    void Navigate(std::uint8_t mode) override { navigation_.ShowPicture(mode); }
    void SetStatusVisible(bool visible) override;
    void StoreSetting(const std::string& key, const std::string& value) override;

    // Every command of the table, as the keys and the menu run them.
    CommandTarget& commands() { return commands_; }
    Keyboard& keyboard() { return keyboard_; }
    Slideshow& slideshow() { return slideshow_; }
    FileActions& fileActions() { return fileActions_; }
    PopupMenu& popup() { return *popup_; }
    QTimer* slideTimer() const { return tmrSlide; }

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void ApplyWindowMode();
    // Until the window and its first frame are on screen (a second or two at the most), handling
    // events meanwhile.
    void WaitUntilShown();
    // While the end-of-lap box shows, the viewer's keys are the box's: true when event was.
    bool KeyForTheBox(const QKeyEvent& event);
    // Lays the current picture out again once the window has the size the window manager gave it.
    void Relayout();
    void ApplyStoredSlideshow();
    // A random picture of the list just opened; the look for new pictures follows once it is on
    // screen.
    void ShowFirstPicture();
    // The read-ahead made a picture: the one under way to the screen goes there.
    void PictureMade();
    // A background save's outcome: a failure is told on the status line once.
    void CollectAutosave();
    // Looks for new pictures in the background when the setting asks for it and the list came
    // from its file (a list just built holds them all).
    void UpdateAfterOpening();
    // Starts the background update; tellNone: "No new pictures" is told too.
    void StartUpdate(bool tellNone);
    // The background update's outcome: what it appended, told on the status line.
    void CollectUpdate();
    // "12 new pictures joined the lap" in the status line's own style (counters and file name).
    void TellNewPictures(std::int32_t added, std::int32_t gone);
    // News on the status line (new pictures, formats left out), after the current picture's
    // failure when it has one.
    void ShowNews(const std::string& news);
    // Once per root, when the last walk left files of the further formats out: how many, and
    // where the setting is that takes them in.
    void TellOtherFormats();
    bool OtherFormatsDue() const;
    // The list could not be saved at the end: told on the standard error and in the exit status.
    void TellFailedSave(const std::string& reason);

    Session& session_;
    imaging::IGflAx& gfl_;
    ListKeeper& keeper_;
    ViewState state_;
    Navigation navigation_;
    QTimer* tmrSlide;
    Slideshow slideshow_;
    FileActions fileActions_;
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
    // The list's end (its save or erasure at close), done once whichever way the end comes and on
    // whichever thread: a display lost during the close finds it done, or does it. A failed save
    // is told once (TellFailedSave); first: this call did the end.
    std::optional<std::string> EndList(bool& first);
    std::mutex endingList_;
    bool listEnded_ = false;  // guarded by endingList_, as are the two below
    bool eraseAtEnd_ = false;
    std::optional<std::string> endFailure_;
    int exitCode_ = 0;
    QPointer<QMessageBox> failureBox_;   // while it tells of a failed save at close
    QMessageBox* announcing_ = nullptr;  // the end-of-lap box, while it shows
    QTimer* autosaveTimer_;
    std::unique_ptr<ReadAhead> readAhead_;
    bool autosaveFailureShown_ = false;
    bool tellNoNewPictures_ = false;   // the running update was asked for from the menu
    bool otherFormatsTold_ = false;    // for this root
    bool updateWhenShown_ = false;     // the look for new pictures waits for the first picture
    bool everyReleaseIsReal_ = false;  // key releases are never a repeat's (X11, as asked)
};

}  // namespace korvane
