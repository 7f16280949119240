#pragma once

#include <QTimer>
#include <functional>
#include <string>

#include "commands/keyboard.h"
#include "core/session.h"
#include "viewer/view_state.h"

namespace korvane {

// Sends a file to the trash; false when it could not (a volume without a trash, say).
bool RecycleFile(const std::string& path);

// The actions on the file of the picture on screen: to the trash, into the stasis folder, or a copy
// into the stasis-back folder. A moved or trashed picture leaves the viewer (its entry is marked
// removed) and another picture follows; the slideshow pauses while an action runs.
class FileActions {
  public:
    FileActions(Session& session, ViewState& state, QTimer& timer, WindowCommands& window)
        : session_(session), state_(state), timer_(timer), window_(window), trash_(RecycleFile) {}

    void RecycleCurrent(bool recycle, bool showNext);
    void StashCurrent(bool copyMode);

    // Where files go to the trash (RecycleFile; tests give a trash that refuses).
    void SetTrash(std::function<bool(const std::string&)> trash) { trash_ = std::move(trash); }

  private:
    void Pause();
    void Rearm();

    Session& session_;
    ViewState& state_;
    QTimer& timer_;
    WindowCommands& window_;
    std::function<bool(const std::string&)> trash_;
};

}  // namespace korvane
