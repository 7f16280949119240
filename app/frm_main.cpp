#include "app/frm_main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QWindow>
#include <cmath>
#include <cstdio>
#include <utility>

#include "app/settings.h"
#include "app/start_timeline.h"
#include "commands/command_table.h"
#include "commands/folder_drop.h"
#include "platform/virtual_keys.h"
#include "platform/window_system.h"
#include "viewer/rendering.h"
#include "viewer/status_line.h"

namespace korvane {

namespace {

// How long resizes must pause before the picture is laid out again; how long "Fullscreen" gives
// the window manager to size the window before the picture is laid out for the size it has; how
// long the first picture waits for the window to be shown.
constexpr int kResizeSettleMs = 60;
constexpr int kModeSettleMs = 150;
constexpr int kWindowManagerPatienceMs = 1000;

// Ends an event loop when the object it watches gets an event of one type.
class EventWatch : public QObject {
  public:
    EventWatch(QEventLoop& loop, QEvent::Type type) : loop_(loop), type_(type) {}
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == type_)
            loop_.quit();
        return false;
    }

  private:
    QEventLoop& loop_;
    QEvent::Type type_;
};

// Handles events until the object gets an event of the type, for a second at the most.
void WaitForEvent(QObject& watched, QEvent::Type type) {
    QEventLoop waiting;
    EventWatch watch(waiting, type);
    watched.installEventFilter(&watch);
    QTimer::singleShot(kWindowManagerPatienceMs, &waiting, &QEventLoop::quit);
    waiting.exec();
}

// How often a changed list is saved in the background: a crash, a killed process or a display
// server that ends the program without notice loses at most about this much (more for a list so
// large that its saves are spaced out). KORVANE_AUTOSAVE_MS sets another period.
int AutosavePeriodMs() {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("KORVANE_AUTOSAVE_MS", &ok);
    return ok && ms > 0 ? ms : 2000;
}

QString SaveFailureText(const Session& session, const std::string& reason) {
    return QStringLiteral("The list could not be saved in %1: %2")
        .arg(QString::fromUtf8(session.RootFolder), QString::fromUtf8(reason));
}

}  // namespace

frmMain::frmMain(Session& session, imaging::IGflAx& gfl, ListKeeper& keeper,
                 imaging::IGflAx* readAheadObject, ReadAhead::MoreObjects more)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      session_(session),
      gfl_(gfl),
      keeper_(keeper),
      navigation_(session, state_, gfl, *this),
      tmrSlide(new QTimer(this)),
      slideshow_(state_, session.List, *tmrSlide, *this),
      fileActions_(session, state_, *tmrSlide, *this),
      commands_(*this, session, state_, navigation_, fileActions_, slideshow_),
      keyboard_(state_, session.List, *this, commands_) {
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    setAutoFillBackground(true);
    setCursor(Qt::CrossCursor);
    setAcceptDrops(true);

    connect(tmrSlide, &QTimer::timeout, this, [this] { slideshow_.Tick(); });
    relayout_ = new QTimer(this);
    relayout_->setSingleShot(true);
    connect(relayout_, &QTimer::timeout, this, [this] { Relayout(); });
    everyReleaseIsReal_ = platform::UseDetectableAutoRepeat();
    if (readAheadObject != nullptr) {
        readAhead_ = std::make_unique<ReadAhead>(*readAheadObject, std::move(more));
        navigation_.SetReadAhead(readAhead_.get());
        readAhead_->OnMade([this] {
            static bool first = true;
            if (std::exchange(first, false))
                StartMark("first picture made");
            // On the making thread: the picture is taken on the window's own.
            QMetaObject::invokeMethod(
                this, [this] { PictureMade(); }, Qt::QueuedConnection);
        });
    }
    keeper_.OnSaveEnded([this] {
        // On the worker thread: the outcome is taken on the window's own.
        QMetaObject::invokeMethod(
            this, [this] { CollectAutosave(); }, Qt::QueuedConnection);
    });
    autosaveTimer_ = new QTimer(this);
    connect(autosaveTimer_, &QTimer::timeout, this, [this] {
        if (!closing_)
            keeper_.Tick();
    });
    autosaveTimer_->start(AutosavePeriodMs());

    imgFullScr = new QLabel(this);
    imgFullScr->setAttribute(Qt::WA_TransparentForMouseEvents);  // clicks reach the window
    imgFullScr->hide();

    lblError = new QLabel(this);
    QPalette labelPalette = lblError->palette();
    labelPalette.setColor(QPalette::Window, Qt::black);
    labelPalette.setColor(QPalette::WindowText, QColor(0, 192, 0));
    lblError->setPalette(labelPalette);
    lblError->setAutoFillBackground(true);
    QFont font;
    font.setStyleHint(QFont::SansSerif);
    font.setFamily(QStringLiteral("Sans Serif"));
    font.setPointSize(9);
    lblError->setFont(font);
    lblError->move(0, 0);
    lblError->hide();
    popup_ = std::make_unique<PopupMenu>(this, state_, session_.List, *tmrSlide, commands_);
}

frmMain::~frmMain() {
    readAhead_.reset();  // nothing made may be told to a window that is going
    keeper_.OnSaveEnded({});
    keeper_.StopUpdate();  // its outcome would have nobody to go to
}

void frmMain::Load() {
    state_.ShowMessages = Settings::ReadBoolean(setting_key::kShowMessages, true);
    lblError->setVisible(state_.ShowMessages);
    state_.AlertLastFile = Settings::ReadBoolean(setting_key::kAlertLastFile, true);
    state_.IsFullScreen = Settings::ReadBoolean(setting_key::kFullScreen, false);
    // Full screen opens on the screen the user is on. On Wayland only the compositor knows which
    // that is (Qt would name the first): with several outputs the window is shown in a window
    // first, the compositor puts it on the output in use, and full screen follows there.
    const bool placedByCompositor = state_.IsFullScreen &&
                                    QGuiApplication::platformName().startsWith(u"wayland") &&
                                    QGuiApplication::screens().size() > 1;
    state_.IsFullScreen = state_.IsFullScreen && !placedByCompositor;
    ApplyWindowMode();
    // The first picture is known before the window shows (the settings it depends on and the lap
    // are read first, which nothing on screen can tell): it is decoded on the other core while
    // the window is made and mapped.
    state_.ViewMode = 0;
    if (const auto text = Settings::Read(setting_key::kViewMode))
        state_.ViewMode = ParseByteText(*text).value_or(0);
    state_.RandomAfterDelete = Settings::ReadBoolean(setting_key::kRandomAfterDelete, false);
    state_.RemovePathOnError = Settings::ReadBoolean(setting_key::kRemovePathOnError, true);
    state_.UpdateAtStart = Settings::ReadBoolean(setting_key::kUpdateAtStart, true);
    state_.MoreFormats = session_.MoreFormats;  // read before the list was opened
    navigation_.PrepareFirst();                 // the lap is as the keeper opened it
    StartMark("first picture asked for");
    show();
    WaitUntilShown();
    StartMark("window on screen");
    if (placedByCompositor && !closing_) {
        WaitUntilShown();  // a second frame: the compositor's placement is applied by then
        state_.IsFullScreen = true;
        ApplyWindowMode();
        WaitUntilShown();
    }
    if (closing_)
        return;  // the system asked the program to end meanwhile
    // Moved to a screen of another scale, the window keeps its size in points and gains or loses
    // device pixels: the picture is fitted to them anew (Relayout compares the device size).
    connect(windowHandle(), &QWindow::screenChanged, this, [this] {
        if (!closing_ && state_.CurrentIndex != 0)
            relayout_->start(kResizeSettleMs);
    });
    if (state_.IsFullScreen)
        platform::ShowEmptyWindowTitle(windowHandle());  // a Wayland title exists from now on
    ApplyStoredSlideshow();
    ShowFirstPicture();
}

void frmMain::ShowFirstPicture() {
    navigation_.ShowPicture(kRandom);
    // The walk for new pictures starts once the first picture is there: it must not wait for it.
    updateWhenShown_ = navigation_.Loading();
    if (!updateWhenShown_)
        UpdateAfterOpening();
}

void frmMain::PictureMade() {
    if (closing_)
        return;
    navigation_.PictureMade();
    if (updateWhenShown_ && !navigation_.Loading()) {
        updateWhenShown_ = false;
        UpdateAfterOpening();
    }
}

void frmMain::WaitUntilShown() {
    // The first picture is laid out for the size the window manager or compositor gave the window.
    // A tiling one places a window, and gives its size, once the window has shown a first frame:
    // so the wait is for the window on screen, then for its first frame (the black background) to
    // be shown. The picture is decoded on the other core meanwhile.
    QWindow& window = *windowHandle();
    if (!window.isExposed())
        WaitForEvent(window, QEvent::Expose);
    if (closing_ || !window.isExposed())
        return;
    repaint();
    window.requestUpdate();
    WaitForEvent(window, QEvent::UpdateRequest);  // the compositor showed the frame
    QCoreApplication::processEvents();            // the size that came with it
}

void frmMain::ApplyStoredSlideshow() {
    // An unreadable stored choice leaves the slideshow as it is.
    if (const auto text = Settings::Read(setting_key::kSlideshow)) {
        if (const auto choice = ParseInt16Text(*text))
            slideshow_.SetSlideshow(*choice);
    } else {
        slideshow_.SetSlideshow(0);
    }
}

void frmMain::ChangeRoot(const std::string& path) {
    if (state_.SlideInterval != 0) {
        state_.SlideInterval = 0;
        tmrSlide->stop();
        state_.LastSlideChoice = 0;
    }
    // A close while the new root is walked stops the walk and leaves the old root as it was.
    if (!keeper_.Open(path) || closing_)
        return;
    navigation_.ForgetList();
    fileActions_.ForgetUndo();
    otherFormatsTold_ = false;
    QCoreApplication::processEvents();
    ApplyStoredSlideshow();
    ShowFirstPicture();  // the new root's lap is as the keeper opened it
}

void frmMain::UpdateAfterOpening() {
    if (keeper_.Opened() != ListSource::File)
        TellOtherFormats();  // the walk that built the list met them
    if (state_.UpdateAtStart && keeper_.Opened() == ListSource::File && !closing_)
        StartUpdate(false);
}

void frmMain::SetMoreFormats(bool on) {
    state_.MoreFormats = on;
    session_.MoreFormats = on;
    Settings::WriteBoolean(setting_key::kMoreFormats, on);
    if (on)
        UpdateList();
}

bool frmMain::OtherFormatsDue() const {
    return kMoreFormatsOffered && !otherFormatsTold_ && !state_.MoreFormats &&
           session_.OtherFormatsLeftOut > 0 && !state_.GotoActive;
}

void frmMain::TellOtherFormats() {
    if (!OtherFormatsDue())
        return;
    otherFormatsTold_ = true;
    ShowNews(OtherFormatsText(session_.OtherFormatsLeftOut));
}

void frmMain::ShowNews(const std::string& news) {
    // A picture that failed stays told: its failure first, the news after it.
    const std::string told =
        state_.PictureFailure.empty() ? news : state_.PictureFailure + "; " + news;
    ShowMessage(ReportCode(state_), ReportText(state_, told), "");
}

void frmMain::UpdateList() {
    ShowMessage(kUpdatingList, "", "");
    StartUpdate(true);
}

void frmMain::StartUpdate(bool tellNone) {
    tellNoNewPictures_ = tellNone;
    const bool started = keeper_.StartUpdate([this] {
        // On the walk's thread: the outcome is taken on the window's own.
        QMetaObject::invokeMethod(
            this, [this] { CollectUpdate(); }, Qt::QueuedConnection);
    });
    if (!started && tellNone)
        TellNewPictures(0, 0);
}

void frmMain::CollectUpdate() {
    if (closing_)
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
        announcing_ == nullptr && !state_.GotoActive) {
        navigation_.ShowPicture(kRandom);
    }
    if (!state_.GotoActive)  // the prompt stays; the counters show the new pictures from the next
        TellNewPictures(outcome->added, outcome->gone);
}

void frmMain::TellNewPictures(std::int32_t added, std::int32_t gone) {
    std::string told = added == 0 && gone > 0 ? GonePicturesText(gone)
                       : gone > 0 ? NewPicturesText(added) + "; " + GonePicturesText(gone)
                                  : NewPicturesText(added);
    if (OtherFormatsDue()) {
        otherFormatsTold_ = true;
        told += "; " + OtherFormatsText(session_.OtherFormatsLeftOut);
    }
    ShowNews(told);
}

void frmMain::mouseReleaseEvent(QMouseEvent* event) {
    if (announcing_ != nullptr) {
        announcing_->activateWindow();  // a click on the viewer finds the box
        return;
    }
    // Releases over the status line do nothing; during file-id entry neither button does.
    if (lblError->isVisible() && lblError->geometry().contains(event->position().toPoint()))
        return;
    if (state_.GotoActive)
        return;
    if (event->button() == Qt::RightButton) {
        popup_->Open(event->globalPosition().toPoint());
    } else if (event->button() == Qt::LeftButton && state_.SlideInterval == 0) {
        navigation_.ShowPicture(kRandom);
    }
}

void frmMain::dragEnterEvent(QDragEnterEvent* event) {
    dragMoveEvent(event);
}

void frmMain::dragMoveEvent(QDragMoveEvent* event) {
    const DragCheck check = CheckDrag(event->mimeData());
    if (check.item) {
        event->acceptProposedAction();
    } else {
        event->ignore();
        lblError->setText(QString::fromStdString(check.refusal));
        lblError->adjustSize();
    }
}

void frmMain::dropEvent(QDropEvent* event) {
    const DragCheck check = CheckDrag(event->mimeData());
    if (!check.item)
        return;
    event->acceptProposedAction();
    ChangeRoot(*check.item);
}

void frmMain::ApplyWindowMode() {
    setWindowTitle(state_.IsFullScreen ? QString() : QStringLiteral("Korvane"));
    // Before the window is shown, the screen under the pointer is the one the user is on (where
    // the window system tells where the pointer is: not on Wayland).
    if (!isVisible() && !QGuiApplication::platformName().startsWith(u"wayland")) {
        if (QScreen* pointed = QGuiApplication::screenAt(QCursor::pos()); pointed != nullptr)
            setScreen(pointed);
    }
    const QScreen* screen =
        this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    if (state_.IsFullScreen) {
        // The whole screen, no frame (the window has none in either mode). The geometry is set
        // as well, so that the window has its full size from its first showing, whenever the
        // window manager gets to the full-screen state.
        if (screen != nullptr && !isVisible())
            setGeometry(screen->geometry());
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowFullScreen);
        platform::ShowEmptyWindowTitle(windowHandle());
        return;
    }
    setWindowState(windowState() &
                   ~(Qt::WindowFullScreen | Qt::WindowMaximized | Qt::WindowMinimized));
    // 72 % of the screen in each direction, plus one title-bar height in height, centred.
    if (screen != nullptr) {
        const QRect area = screen->geometry();
        const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
        const QSize windowed(static_cast<int>(area.width() * 0.72),
                             static_cast<int>(area.height() * 0.72) + caption);
        setGeometry(QRect(area.topLeft() + QPoint(area.width() / 2 - windowed.width() / 2,
                                                  area.height() / 2 - windowed.height() / 2),
                          windowed));
    }
}

void frmMain::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (closing_)
        return;
    if (reloadPending_ || state_.CurrentIndex != 0 || navigation_.Loading())
        relayout_->start(kResizeSettleMs);
}

void frmMain::Relayout() {
    if (closing_)
        return;
    // Qt takes a requested size for the size the window has; once the window manager has had its
    // say, the window system's own answer counts.
    if (const auto onScreen = platform::WindowSizeOnScreen(windowHandle());
        onScreen && *onScreen != size() && !onScreen->isEmpty()) {
        resize(*onScreen);  // (asks for the size the window has: no window manager refuses that)
        return;             // the resize restarts the wait
    }
    if (reloadPending_ || navigation_.Loading()) {
        // (A picture under way is made again for the new size, where it changed.)
        reloadPending_ = false;
        navigation_.ShowPicture(kReload);
        return;
    }
    // A picture that was not laid out (it failed, or it was removed since) is not loaded again.
    if (ClientSize() != laidOutFor_ && session_.List.IsLive(state_.CurrentIndex) && HasPicture()) {
        navigation_.ShowPicture(kReload);
    }
}

void frmMain::CloseViewer(bool erase) {
    if (closing_)
        return;
    closing_ = true;
    // A walk under way (a rebuild, a dropped folder) ends here; its half is never saved.
    keeper_.StopBuilding();
    autosaveTimer_->stop();
    if (state_.SlideInterval != 0) {
        state_.SlideInterval = 0;
        tmrSlide->stop();
    }
    {
        const std::lock_guard guard(endingList_);
        eraseAtEnd_ = erase;
    }
    hide();  // (the display may go away here: whoever learns of it ends the list, as asked)
    bool first = false;
    const std::optional<std::string> failure = EndList(first);
    // A close that loses the lap must not look like one that kept it: told on the standard error
    // and in the exit status (EndList), and in a box unless the system asked for the end.
    if (failure && first && !quietClose_) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Korvane"),
                        SaveFailureText(session_, *failure), QMessageBox::Ok);
        failureBox_ = &box;
        box.exec();
    }
    close();
    // exit, not quit: quit asks every window first, and a window that refuses (the progress
    // window of a walk) would keep the process alive without its window. Without an event loop
    // running (before the program's own starts) there is nothing to leave: Main sees Closed().
    if (QThread::currentThread()->loopLevel() > 0)
        QCoreApplication::exit(exitCode_);
}

void frmMain::closeEvent(QCloseEvent* event) {
    CloseViewer(false);
    event->accept();
}

void frmMain::EndOnRequest() {
    if (closing_) {
        // Already closing: the box that tells of a failed save (which is on the standard error
        // too) must not hold up the end the system asks for.
        if (failureBox_)
            failureBox_->done(QMessageBox::Ok);
        return;
    }
    quietClose_ = true;
    CloseViewer(false);
}

bool frmMain::SaveBeforeExit() {
    closing_ = true;
    bool first = false;
    return !EndList(first);
}

std::optional<std::string> frmMain::EndList(bool& first) {
    const std::lock_guard guard(endingList_);
    first = !listEnded_;
    if (listEnded_)
        return endFailure_;
    listEnded_ = true;
    if (eraseAtEnd_) {
        keeper_.Erase();
    } else {
        endFailure_ = keeper_.SaveNow();
    }
    if (endFailure_)
        TellFailedSave(*endFailure_);
    return endFailure_;
}

void frmMain::TellFailedSave(const std::string& reason) {
    exitCode_ = 1;
    std::fprintf(stderr, "korvane: %s\n",
                 SaveFailureText(session_, reason).toLocal8Bit().constData());
}

void frmMain::TellOnStatusLine(const std::optional<std::string>& text) {
    if (!text)
        return;
    // Paths are UTF-8 on Windows and the file system's bytes on Linux, which Qt reads as UTF-8.
    lblError->setText(QString::fromUtf8(*text));
    lblError->adjustSize();
}

void frmMain::CollectAutosave() {
    const std::optional<ListSave> save = keeper_.Collect();
    if (!save || closing_)
        return;
    CollectUpdate();  // one that ended while the save ran
    if (save->ok()) {
        autosaveFailureShown_ = false;
    } else if (!autosaveFailureShown_) {
        autosaveFailureShown_ = true;
        TellOnStatusLine(SaveFailureText(session_, *save->failure).toUtf8().toStdString());
    }
}

void frmMain::ResetViewer() {
    fileActions_.ForgetUndo();  // a mark given back would belong to the lap before
    session_.List.ResetLap();
    navigation_.ShowPicture(kRandom);
}

void frmMain::RebuildList() {
    ShowMessage(kUpdatingList, "", "");
    tmrSlide->stop();
    if (keeper_.Rebuild() == ListSource::Abandoned || closing_)
        return;  // the program is ending: the old list stays, saved as it was
    navigation_.ForgetList();
    fileActions_.ForgetUndo();
    navigation_.ShowPicture(kRandom);
    RearmSlideTimer(*tmrSlide, state_);
}

void frmMain::SetViewMode(std::uint8_t mode) {
    if (state_.ViewMode == mode)
        return;
    state_.ViewMode = mode;
    Settings::Write(setting_key::kViewMode, std::to_string(mode));
    navigation_.ShowPicture(kReload);
}

QSize frmMain::ClientSize() const {
    // Pictures are fitted in device pixels: on a scaled screen a logical pixel is several.
    const qreal ratio = devicePixelRatioF();
    return QSize(qRound(width() * ratio), qRound(height() * ratio));
}

bool frmMain::HasPicture() const {
    return imgFullScr->isVisible() || !imgFullScr->pixmap().isNull();
}

void frmMain::ClearPicture() {
    imgFullScr->hide();
    imgFullScr->clear();
}

void frmMain::PlacePicture(const QImage& picture, QPoint topLeft) {
    // Both come in device pixels; the label takes logical ones, and the picture keeps one of its
    // pixels to one of the screen's.
    const qreal ratio = devicePixelRatioF();
    QPixmap pixmap = QPixmap::fromImage(picture);
    pixmap.setDevicePixelRatio(ratio);
    const QSizeF logical = pixmap.deviceIndependentSize();
    imgFullScr->hide();
    imgFullScr->setGeometry(
        QRect(QPoint(static_cast<int>(topLeft.x() / ratio), static_cast<int>(topLeft.y() / ratio)),
              QSize(static_cast<int>(std::ceil(logical.width())),
                    static_cast<int>(std::ceil(logical.height())))));
    imgFullScr->setPixmap(pixmap);
    imgFullScr->show();
    lblError->raise();
    laidOutFor_ = ClientSize();
    static bool first = true;
    if (std::exchange(first, false))
        StartMark("first picture placed");
}

void frmMain::ShowMessage(std::uint8_t code, const std::string& text1, const std::string& text2) {
    const std::string line =
        ComposeMessage(code, text1, text2, session_, state_, tmrSlide->interval());
    lblError->setText(QString::fromUtf8(line));  // file names as in TellOnStatusLine
    lblError->adjustSize();
}

void frmMain::AnnounceLastFile() {
    // The box holds the viewer until it is closed, but not through the window system's modality:
    // a compositor may leave the keys with the full-screen window under it, and a window blocked by
    // a modal box never hears them. So the viewer itself ignores its commands meanwhile, and its
    // Enter, Space or Escape close the box as the box's own keys do.
    QMessageBox box(QMessageBox::Information, QStringLiteral("Lap reset"),
                    QStringLiteral("Last file reached     "), QMessageBox::Ok, this);
    box.setWindowModality(Qt::NonModal);  // a message box is modal of its own
    QEventLoop shown;
    connect(&box, &QMessageBox::finished, &shown, &QEventLoop::quit);
    announcing_ = &box;
    box.show();
    box.raise();
    box.activateWindow();
    shown.exec();
    announcing_ = nullptr;
    if (!closing_) {
        raise();
        activateWindow();
    }
}

bool frmMain::KeyForTheBox(const QKeyEvent& event) {
    if (announcing_ == nullptr)
        return false;
    const int key = event.key();
    if (event.type() == QEvent::KeyRelease && !event.isAutoRepeat() &&
        (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space ||
         key == Qt::Key_Escape)) {
        announcing_->done(QMessageBox::Ok);
    }
    return true;
}

void frmMain::keyPressEvent(QKeyEvent* event) {
    // A key that reaches the window proves that it has the keyboard, whatever Qt was told last:
    // XWayland under some compositors gives the focus back after a box without a word, and the
    // viewer would stay "not in front" (its keys and slideshow paused) until a click.
    if (!isActiveWindow())
        QApplication::setActiveWindow(this);
    if (KeyForTheBox(*event))
        return;
    keyboard_.KeyDown(platform::VirtualKeyCode(*event), platform::ShiftState(event->modifiers()));
}

void frmMain::keyReleaseEvent(QKeyEvent* event) {
    // A held key repeats its presses only; its one release comes when it is let go (X11 is asked
    // for that at start, and every release it sends is then real, whatever Qt guessed; elsewhere
    // Qt makes a flagged release before each repeat).
    if ((event->isAutoRepeat() && !everyReleaseIsReal_) || KeyForTheBox(*event))
        return;
    keyboard_.KeyUp(platform::VirtualKeyCode(*event), platform::ShiftState(event->modifiers()));
}

void frmMain::ZoomStep() {
    // The middle 90 % of the picture on screen, stretched to the whole client area.
    if (imgFullScr->pixmap().isNull())
        return;
    const auto half_even = [](double v) { return static_cast<int>(std::nearbyint(v)); };
    if (!gfl_.SetPicture(imgFullScr->pixmap().toImage()).ok())
        return;
    const int w = gfl_.Width(), h = gfl_.Height();
    if (gfl_.Crop(half_even(w - w * 0.95), half_even(h - h * 0.95), half_even(w * 0.9),
                  half_even(h * 0.9))
            .ok() &&
        gfl_.Resize(ClientSize().width(), ClientSize().height()).ok()) {
        const Rendered rendered = RenderPicture(gfl_, state_.ViewMode, ClientSize());
        if (rendered.ok())
            PlacePicture(rendered.placed.picture, rendered.placed.topLeft);
    }
    gfl_.FreeBitmap();
}

void frmMain::HideWindow() {
    showMinimized();
}

void frmMain::ToggleFullScreen() {
    state_.IsFullScreen = !state_.IsFullScreen;
    if (HasPicture())
        ClearPicture();  // black while the window changes
    ApplyWindowMode();
    Settings::WriteBoolean(setting_key::kFullScreen, state_.IsFullScreen);
    // The picture is loaded again for the new client area, which the window manager hands over in
    // its own time (and not always at the size asked for): once resizes have settled, or after a
    // moment when none comes.
    reloadPending_ = true;
    relayout_->start(kModeSettleMs);
}

void frmMain::StoreSetting(const std::string& key, const std::string& value) {
    Settings::Write(key, value);
}

void frmMain::SetStatusVisible(bool visible) {
    lblError->setVisible(visible);
}

}  // namespace korvane
