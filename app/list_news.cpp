#include "app/list_news.h"

#include <QTimer>
#include <cstdio>

#include "commands/command_table.h"
#include "viewer/status_line.h"

namespace korvane {

namespace {

// How often a changed list is saved in the background: a crash, a killed process or a display
// server that ends the program without notice loses at most about this much (more for a list so
// large that its saves are spaced out). KORVANE_AUTOSAVE_MS sets another period.
int AutosavePeriodMs() {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("KORVANE_AUTOSAVE_MS", &ok);
    return ok && ms > 0 ? ms : 2000;
}

}  // namespace

QString SaveFailureText(const Session& session, const std::string& reason) {
    return QStringLiteral("The list could not be saved in %1: %2")
        .arg(QString::fromUtf8(session.RootFolder), QString::fromUtf8(reason));
}

QString SavedAgainText(const Session& session) {
    return QStringLiteral("The lap is saved again in %1")
        .arg(QString::fromUtf8(session.RootFolder));
}

ListNews::ListNews(Session& session, ViewState& state, ListKeeper& keeper, Navigation& navigation,
                   ViewerFrame& frame)
    : session_(session),
      state_(state),
      keeper_(keeper),
      navigation_(navigation),
      frame_(frame),
      autosaveTimer_(new QTimer(this)) {
    keeper_.OnSaveEnded([this] {
        // On the worker thread: the outcome is taken on the window's own.
        QMetaObject::invokeMethod(
            this, [this] { CollectAutosave(); }, Qt::QueuedConnection);
    });
    connect(autosaveTimer_, &QTimer::timeout, this, [this] {
        if (!frame_.Closed())
            keeper_.Tick();
    });
    autosaveTimer_->start(AutosavePeriodMs());
}

ListNews::~ListNews() {
    keeper_.OnSaveEnded({});
    keeper_.StopUpdate();  // its outcome would have nobody to go to
}

void ListNews::Stop() {
    autosaveTimer_->stop();
}

void ListNews::FirstPictureAsked() {
    updateWhenShown_ = navigation_.Loading();
    if (!updateWhenShown_)
        UpdateAfterOpening();
}

void ListNews::PictureMade() {
    if (updateWhenShown_ && !navigation_.Loading()) {
        updateWhenShown_ = false;
        UpdateAfterOpening();
    }
}

void ListNews::UpdateAfterOpening() {
    if (keeper_.Opened() != ListSource::File)
        TellOtherFormats();  // the walk that built the list met them
    if (state_.UpdateAtStart && keeper_.Opened() == ListSource::File && !frame_.Closed())
        StartUpdate(false);
}

void ListNews::MoreFormatsChanged() {
    session_.MoreFormats = state_.MoreFormats;
    if (state_.MoreFormats)
        UpdateList();
}

void ListNews::UpdateList() {
    frame_.ShowMessage(kUpdatingList, "", "");
    StartUpdate(true);
}

void ListNews::StartUpdate(bool tellNone) {
    tellNoNewPictures_ = tellNone;
    const bool started = keeper_.StartUpdate([this] {
        // On the walk's thread: the outcome is taken on the window's own.
        QMetaObject::invokeMethod(
            this, [this] { CollectUpdate(); }, Qt::QueuedConnection);
    });
    if (!started && tellNone)
        TellNewPictures(0, 0);
}

void ListNews::CollectUpdate() {
    if (frame_.Closed())
        return;
    const std::optional<UpdateOutcome> outcome = keeper_.CollectUpdate();
    if (!outcome)
        return;
    if (outcome->added == 0 && outcome->gone == 0 && !tellNoNewPictures_) {
        TellOtherFormats();
        return;
    }
    // A list that had nothing to show has now: the first of it comes at once.
    if (state_.CurrentIndex == 0 && state_.SlideInterval == 0 && session_.List.LiveCount() > 0 &&
        !frame_.Announcing() && !state_.GotoActive) {
        navigation_.ShowPicture(kRandom);
    }
    if (!state_.GotoActive)  // the prompt stays; the counters show the new pictures from the next
        TellNewPictures(outcome->added, outcome->gone);
}

void ListNews::CollectAutosave() {
    const std::optional<ListSave> save = keeper_.Collect();
    if (!save || frame_.Closed())
        return;
    CollectUpdate();  // one that ended while the save ran
    if (save->ok()) {
        if (state_.LapNotSaved) {
            state_.LapNotSaved = false;
            frame_.TellOnStatusLine(SavedAgainText(session_).toUtf8().toStdString());
        }
        autosaveFailureShown_ = false;
        return;
    }
    // Another computer saving is a turn missed, not a failure: saved again shortly.
    if (!keeper_.SaveWaited())
        state_.LapNotSaved = true;
    if (!autosaveFailureShown_) {
        autosaveFailureShown_ = true;
        frame_.TellOnStatusLine(SaveFailureText(session_, *save->failure).toUtf8().toStdString());
    }
}

void ListNews::TellNewPictures(std::int32_t added, std::int32_t gone) {
    std::string told = added == 0 && gone > 0 ? GonePicturesText(gone)
                       : gone > 0 ? NewPicturesText(added) + "; " + GonePicturesText(gone)
                                  : NewPicturesText(added);
    if (OtherFormatsDue()) {
        otherFormatsTold_ = true;
        told += "; " + OtherFormatsText(session_.OtherFormatsLeftOut);
    }
    ShowNews(told);
}

void ListNews::ShowNews(const std::string& news) {
    // A picture that failed stays told: its failure first, the news after it.
    const std::string told =
        state_.PictureFailure.empty() ? news : state_.PictureFailure + "; " + news;
    frame_.ShowMessage(ReportCode(state_), ReportText(state_, told), "");
}

bool ListNews::OtherFormatsDue() const {
    return !otherFormatsTold_ && !state_.MoreFormats && session_.OtherFormatsLeftOut > 0 &&
           !state_.GotoActive;
}

void ListNews::TellOtherFormats() {
    if (!OtherFormatsDue())
        return;
    otherFormatsTold_ = true;
    ShowNews(OtherFormatsText(session_.OtherFormatsLeftOut));
}

void ListEnding::EraseAtEnd(bool erase) {
    const std::lock_guard guard(mutex_);
    erase_ = erase;
}

std::optional<std::string> ListEnding::End(bool& first) {
    const std::lock_guard guard(mutex_);
    first = !ended_;
    if (ended_)
        return failure_;
    ended_ = true;
    if (erase_) {
        keeper_.Erase();
    } else {
        failure_ = keeper_.SaveNow();
    }
    if (failure_) {
        exitCode_ = 1;
        std::fprintf(stderr, "korvane: %s\n",
                     SaveFailureText(session_, *failure_).toLocal8Bit().constData());
    }
    return failure_;
}

}  // namespace korvane
