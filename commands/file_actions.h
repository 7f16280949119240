#pragma once

#include <QTimer>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "commands/keyboard.h"
#include "core/session.h"
#include "platform/files.h"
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

    // Undoes the last file action of this run (of the last 20): the file back in its place (a
    // copy made removed, if it is still the one written), the entry's marks as they were, and the
    // picture shown. Never over another file: a place that is taken is told in a box, and nothing
    // changes.
    void Undo();
    // The list was replaced or its lap begun anew: nothing to undo any more.
    void ForgetUndo();
    static constexpr std::size_t kUndoLimit = 20;

    using Trash = std::function<platform::TrashResult(const std::string&)>;
    // Where files go to the trash (the platform's; tests give a trash that refuses).
    void SetTrash(Trash trash) { trash_ = std::move(trash); }

  private:
    void Pause();
    void Rearm();

    // One file action, as it can be undone.
    struct Step {
        enum class Kind { Trash, Stash, StashBack } kind = Kind::Trash;
        std::int32_t entry = 0;
        std::uint8_t shown = 0, removed = 0;  // the entry's marks before
        platform::TrashedFile trashed;        // Trash: where the file went
        std::string from, to;                 // Stash: moved from, to; StashBack: the copy (to)
        platform::FileStamp copy;             // StashBack: the copy as written
    };
    // A step of the picture on screen, its marks as they are now.
    Step Before(Step::Kind kind) const;
    void Remember(Step step);
    // Why the step cannot be undone; nothing when the file is back (or the copy gone).
    std::optional<std::string> UndoFile(const Step& step);

    Session& session_;
    ViewState& state_;
    QTimer& timer_;
    WindowCommands& window_;
    Trash trash_;
    std::vector<Step> undo_;
};

}  // namespace korvane
