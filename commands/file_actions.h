#pragma once

#include <QTimer>
#include <functional>
#include <string>

#include "commands/keyboard.h"
#include "core/session.h"
#include "platform/trash.h"
#include "viewer/view_state.h"

namespace korvane {

// The actions on the file of the picture on screen: to the trash, into the stasis folder, or a copy
// into the stasis-back folder. A moved or trashed picture leaves the viewer (its entry is marked
// removed) and another picture follows; the slideshow pauses while an action runs.
class FileActions {
  public:
    FileActions(Session& session, ViewState& state, QTimer& timer, WindowCommands& window)
        : session_(session),
          state_(state),
          timer_(timer),
          window_(window),
          trash_(platform::MoveToTrash) {}

    void RecycleCurrent(bool recycle, bool showNext);
    void StashCurrent(bool copyMode);

    using Trash = std::function<platform::TrashResult(const std::string&)>;
    // Where files go to the trash (the platform's; tests give a trash that refuses).
    void SetTrash(Trash trash) { trash_ = std::move(trash); }

  private:
    void Pause();
    void Rearm();

    Session& session_;
    ViewState& state_;
    QTimer& timer_;
    WindowCommands& window_;
    Trash trash_;
};

}  // namespace korvane
