#include "commands/file_actions.h"

#include <QFile>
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

void FileActions::RecycleCurrent(bool recycle, bool showNext) {
    PictureList& list = session_.List;
    if (state_.CurrentIndex == 0 || list.LiveCount() == 0)
        return;
    Pause();
    const std::string path = FullPath(session_.RootFolder, list.RelativePath(state_.CurrentIndex));
    if (recycle && platform::PathExists(path)) {
        if (const platform::TrashResult trashed = trash_(path); !trashed.ok()) {
            window_.ShowMessage(kReport, "Not sent to the trash: " + trashed.why, "");
            Rearm();  // nothing changes: the file and the entry stay
            return;
        }
    }
    list.MarkShown(state_.CurrentIndex);
    list.MarkRemoved(state_.CurrentIndex);
    if (showNext)
        window_.Navigate(state_.RandomAfterDelete ? kRandom : kStayOrNearest);
    Rearm();
}

void FileActions::StashCurrent(bool copyMode) {
    PictureList& list = session_.List;
    if (state_.CurrentIndex == 0 || list.LiveCount() == 0)
        return;
    Pause();
    const std::string& target = copyMode ? session_.StasisBackFolder : session_.StasisFolder;
    if (!platform::PathExists(target) && !platform::CreateFolder(target)) {
        Rearm();
        return;
    }
    const std::string name = FileNameOfPath(CutAtNull(list.RelativePath(state_.CurrentIndex)));
    const std::string destination = target + name;
    if (platform::PathExists(destination)) {
        QMessageBox::information(
            nullptr, QString(),
            QStringLiteral("Filename exists:\n\n") + QFile::decodeName(destination.c_str()));
        // A slideshow that the status line still announces must go on after the box.
        Rearm();
        return;
    }
    const std::string source =
        FullPath(session_.RootFolder, list.RelativePath(state_.CurrentIndex));
    if (copyMode) {
        if (platform::CopyNewFile(source, destination)) {
            window_.Navigate(state_.RandomAfterDelete ? kRandom : kRight);
        }
    } else if (platform::MoveNewFile(source, destination)) {
        RecycleCurrent(true, true);  // nothing is left to trash: drops the entry, shows the next
    }
    Rearm();
}

}  // namespace korvane
