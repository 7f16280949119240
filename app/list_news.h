#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "app/viewer_frame.h"
#include "core/session.h"
#include "storage/list_keeper.h"
#include "viewer/navigation.h"
#include "viewer/view_state.h"

class QTimer;

namespace korvane {

// "The list could not be saved in ROOT: REASON".
QString SaveFailureText(const Session& session, const std::string& reason);
// "The lap is saved again in ROOT", once a save lands after saves that failed.
QString SavedAgainText(const Session& session);

// What the list's keeper does while the viewer runs, told: the background saves (started on a
// timer; a failure told once on the status line), the look for new pictures (after the first
// picture of a list opened from its file, or from the menu: what joined and what left the lap),
// and the files of further formats the walks left out (once per root). Nothing is told once the
// viewer is closed. On the window's thread; what the keeper's threads report is taken there.
class ListNews final : public QObject {
  public:
    ListNews(Session& session, ViewState& state, ListKeeper& keeper, Navigation& navigation,
             ViewerFrame& frame);
    ~ListNews() override;

    // The first picture of a list just opened was asked for: the look for new pictures follows
    // once it is on screen, never before (it must not hold it up).
    void FirstPictureAsked();
    // The picture under way reached the screen (or failed).
    void PictureMade();
    // Another root: its further formats are told anew.
    void NewRoot() { otherFormatsTold_ = false; }
    // "Update list": the pictures new below the root join the list, found in the background.
    void UpdateList();
    // "More formats" was flipped: the walks follow it; turned on, the tree is looked at (turned
    // off, the entries those files have stay).
    void MoreFormatsChanged();
    // The viewer closes: no save in the background any more.
    void Stop();

  private:
    // Looks for new pictures in the background when the setting asks for it and the list came
    // from its file (a list just built holds them all).
    void UpdateAfterOpening();
    // Starts the background update; tellNone: "No new pictures" is told too.
    void StartUpdate(bool tellNone);
    void CollectUpdate();
    void CollectAutosave();
    // "12 new pictures joined the lap" in the status line's own style (counters and file name).
    void TellNewPictures(std::int32_t added, std::int32_t gone);
    // News after the current picture's failure, when it has one.
    void ShowNews(const std::string& news);
    // Once per root, when the last walk left files of the further formats out: how many, and
    // where the setting is that takes them in.
    void TellOtherFormats();
    bool OtherFormatsDue() const;

    Session& session_;
    ViewState& state_;
    ListKeeper& keeper_;
    Navigation& navigation_;
    ViewerFrame& frame_;
    QTimer* autosaveTimer_;
    bool autosaveFailureShown_ = false;
    bool tellNoNewPictures_ = false;  // the running update was asked for from the menu
    bool otherFormatsTold_ = false;   // for this root
    bool updateWhenShown_ = false;    // the look for new pictures waits for the first picture
};

// The list's end (its save or erasure at close), done once whichever way the end comes and on
// whichever thread: a display lost during the close finds it done, or does it. A failed save is
// told on the standard error and in the exit status.
class ListEnding {
  public:
    ListEnding(const Session& session, ListKeeper& keeper) : session_(session), keeper_(keeper) {}

    void EraseAtEnd(bool erase);
    // The failure of the save, if it failed; first: this call did the end.
    std::optional<std::string> End(bool& first);
    // 1 when the list could not be saved.
    int ExitCode() const { return exitCode_; }

  private:
    const Session& session_;
    ListKeeper& keeper_;
    std::mutex mutex_;
    bool ended_ = false;  // guarded by mutex_, as are the two below
    bool erase_ = false;
    std::optional<std::string> failure_;
    int exitCode_ = 0;
};

}  // namespace korvane
