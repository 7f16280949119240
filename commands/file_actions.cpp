/*
 * Moves, copies or trashes the picture on screen, updates its list entry and keeps a bounded stack
 * of steps for Undo. An action stops the slide timer, does the file work, remembers a step if it
 * can be undone, and only then navigates. Every way out after Pause goes through Rearm, or a
 * running slideshow would stop for good. The step must be taken before the entry's marks change,
 * because Undo puts those marks back.
 */
#include "commands/file_actions.h"

#include <QMessageBox>

#include "core/path_helpers.h"
#include "platform/files.h"
#include "platform/filesystem.h"
#include "platform/trash.h"
#include "viewer/navigation.h"
#include "viewer/slideshow.h"
#include "viewer/status_line.h"

namespace korvane {

void FileActions::Pause() {
    if (state_.SlideInterval != 0)
        timer_.stop();
}

void FileActions::Rearm() {
    RearmSlideTimer(timer_, state_);
}

// With recycle false the file is left alone and only the entry is dropped. The same happens when
// the file no longer exists, which StashCurrent relies on after a move.
void FileActions::RecycleCurrent(bool recycle, bool showNext) {
    PictureList& list = session_.List;
    if (state_.CurrentIndex == 0 || list.LiveCount() == 0)
        return;
    Pause();
    // An entry that names no picture has no file to trash: it only leaves the lap.
    const std::string path = EntryFile(session_.RootFolder, list.RelativePath(state_.CurrentIndex));
    bool forGood = false;
    if (recycle && platform::PathExists(path)) {
        const platform::TrashResult trashed = trash_(path);
        if (!trashed.ok()) {
            window_.ShowMessage(kReport, "Not sent to the trash: " + trashed.why, "");
            Rearm();  // nothing changes: the file and the entry stay
            return;
        }
        forGood = trashed.place->forGood;
        if (!forGood) {
            // Taken before MarkShown and MarkRemoved below, so it holds the marks as they were. A
            // file deleted for good gets no step, as there is nothing to restore.
            Step step = Before(Step::Kind::Trash);
            step.trashed = *trashed.place;
            Remember(std::move(step));
        }
    }
    list.MarkShown(state_.CurrentIndex);
    list.MarkRemoved(state_.CurrentIndex);
    if (showNext)
        window_.Navigate(state_.RandomAfterDelete ? kRandom : kStayOrNearest);
    // Nothing to undo: the shell deleted it, as the user said, since the bin could not take it.
    if (forGood)
        window_.ShowMessage(kReport, "Deleted for good: " + FileNameOfPath(path), "");
    Rearm();
}

// Copying leaves the entry in the list; moving drops it through RecycleCurrent. Both refuse to
// replace a file of the same name in the target folder.
void FileActions::StashCurrent(bool copyMode) {
    PictureList& list = session_.List;
    if (state_.CurrentIndex == 0 || list.LiveCount() == 0)
        return;
    Pause();
    const std::string source =
        EntryFile(session_.RootFolder, list.RelativePath(state_.CurrentIndex));
    const std::string& target = copyMode ? session_.StasisBackFolder : session_.StasisFolder;
    if (source.empty() || (!platform::PathExists(target) && !platform::CreateFolder(target))) {
        Rearm();
        return;
    }
    const std::string name = FileNameOfPath(CutAtNull(list.RelativePath(state_.CurrentIndex)));
    // Plain joining, so the folder must already end in its separator.
    const std::string destination = target + name;
    if (platform::PathExists(destination)) {
        QMessageBox::information(
            nullptr, QString(),
            QStringLiteral("Filename exists:\n\n") + QString::fromUtf8(destination));
        // A slideshow that the status line still announces must go on after the box.
        Rearm();
        return;
    }
    Step step = Before(copyMode ? Step::Kind::StashBack : Step::Kind::Stash);
    step.from = source;
    step.to = destination;
    if (copyMode) {
        if (platform::CopyNewFile(source, destination)) {
            // The stamp is read right after the copy, so that Undo can tell this copy from a file
            // changed later.
            step.copy = platform::StampOf(destination);
            Remember(std::move(step));
            window_.Navigate(state_.RandomAfterDelete ? kRandom : kRight);
        }
    } else if (platform::MoveNewFile(source, destination)) {
        // Remembered before RecycleCurrent, which finds no file at the source and so adds no
        // second step for the same move.
        Remember(std::move(step));
        RecycleCurrent(true, true);  // nothing is left to trash: drops the entry, shows the next
    }
    Rearm();
}

FileActions::Step FileActions::Before(Step::Kind kind) const {
    Step step;
    step.kind = kind;
    step.entry = state_.CurrentIndex;
    step.shown = session_.List.Shown(step.entry);
    step.removed = session_.List.Removed(step.entry);
    return step;
}

// At the limit the oldest step falls out, so undo_ never exceeds kUndoLimit here. UndoWhat names
// the newest step, and the menu's Undo item is enabled by it being non-empty, so the two must
// change together.
void FileActions::Remember(Step step) {
    if (undo_.size() >= kUndoLimit)
        undo_.erase(undo_.begin());
    undo_.push_back(std::move(step));
    // Reads the stored step, because the parameter has just been moved from.
    switch (undo_.back().kind) {
        case Step::Kind::Trash:
            state_.UndoWhat = "move to recycle";
            break;
        case Step::Kind::Stash:
            state_.UndoWhat = "move to \\stasis";
            break;
        case Step::Kind::StashBack:
            state_.UndoWhat = "copy to \\stasis_back";
            break;
    }
}

// Steps refer to entries by number, so they hold only while the list keeps its numbering.
void FileActions::ForgetUndo() {
    undo_.clear();
    state_.UndoWhat.clear();
}

// Answers why the file could not be put back, or nothing on success. For a trashed or moved file
// the old path is checked first, so that a newer file there is not overwritten.
std::optional<std::string> FileActions::UndoFile(const Step& step) {
    switch (step.kind) {
        case Step::Kind::Trash:
            if (platform::PathExists(step.trashed.original))
                return step.trashed.original + " is taken";
            return platform::RestoreFromTrash(step.trashed);
        case Step::Kind::Stash:
            if (platform::PathExists(step.from))
                return step.from + " is taken";
            if (!platform::MoveNewFile(step.to, step.from))
                return step.to + " cannot be moved back to " + step.from;
            return std::nullopt;
        case Step::Kind::StashBack:
            // Only the copy written here: a file changed or put there since is somebody's.
            if (platform::StampOf(step.to) != step.copy)
                return step.to + " is no longer the copy made";
            platform::RemoveFile(step.to);
            return std::nullopt;
    }
    return std::nullopt;
}

void FileActions::Undo() {
    if (undo_.empty()) {
        window_.ShowMessage(kReport, "Nothing to undo", "");
        return;
    }
    Pause();
    // A copy, since the stack is emptied and refilled below while the step is still needed.
    const Step step = undo_.back();
    // On failure the step stays on the stack, so Undo can be tried again once the cause is gone.
    if (const auto why = UndoFile(step)) {
        QMessageBox::warning(nullptr, QStringLiteral("Korvane"),
                             QStringLiteral("Cannot undo: ") + QString::fromUtf8(*why));
        Rearm();
        return;
    }
    undo_.pop_back();
    // The older steps are replayed through Remember to set UndoWhat anew. After a trash and then a
    // stash, undoing the stash leaves "move to recycle"; with no steps left it stays empty.
    const std::vector<Step> rest = std::move(undo_);
    undo_.clear();
    state_.UndoWhat.clear();
    for (const Step& earlier : rest)
        Remember(earlier);
    PictureList& list = session_.List;
    list.RestoreMarks(step.entry, step.shown, step.removed);
    // An entry that was already removed before the action is still not live, and then the picture
    // on screen stays.
    if (list.IsLive(step.entry)) {
        state_.CurrentIndex = step.entry;
        window_.Navigate(kReload);
    }
    Rearm();
}

}  // namespace korvane
