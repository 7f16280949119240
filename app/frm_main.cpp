#include "app/frm_main.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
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
#include <utility>

#include "app/settings.h"
#include "app/start_timeline.h"
#include "app/window_placement.h"
#include "commands/command_table.h"
#include "commands/desktop.h"
#include "commands/folder_drop.h"
#include "platform/virtual_keys.h"
#include "platform/window_system.h"
#include "viewer/rendering.h"
#include "viewer/status_line.h"

namespace korvane {

namespace {

// How long resizes must pause before the picture is laid out again; how long "Fullscreen" gives
// the window manager to size the window before the picture is laid out for the size it has.
constexpr int kResizeSettleMs = 60;
constexpr int kModeSettleMs = 150;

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
      news_(session, state_, keeper, navigation_, *this),
      ending_(session, keeper),
      commands_({*this, session, state_, navigation_, fileActions_, slideshow_, keeper, news_}),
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
}

void frmMain::Load() {
    ReadSwitches(state_);
    state_.MoreFormats = session_.MoreFormats;  // read before the list was opened
    lblError->setVisible(state_.ShowMessages);
    // Full screen opens on the screen the user is on. On Wayland only the compositor knows which
    // that is (Qt would name the first): the window is shown in a window first, the compositor
    // puts it on the output in use, and full screen follows there. So the window also has a
    // windowed size to come back to: a floating compositor gives a window that leaves full
    // screen the size it first mapped with, which would be the screen's.
    const bool placedByCompositor =
        state_.IsFullScreen && QGuiApplication::platformName().startsWith(u"wayland");
    state_.IsFullScreen = state_.IsFullScreen && !placedByCompositor;
    ApplyWindowMode();
    // The first picture is known before the window shows (the settings it depends on and the lap
    // are read first, which nothing on screen can tell): it is decoded on the other core while
    // the window is made and mapped.
    state_.ViewMode = 0;
    if (const auto text = Settings::Read(setting_key::kViewMode))
        state_.ViewMode = ParseByteText(*text).value_or(0);
    FollowScreenColours();       // the primary screen's, until the window is on one
    navigation_.PrepareFirst();  // the lap is as the keeper opened it
    StartMark("first picture asked for");
    show();
    WaitUntilShown(*this, closing_);
    StartMark("window on screen");
    if (placedByCompositor && !closing_) {
        WaitUntilShown(*this,
                       closing_);  // a second frame: the compositor's placement is applied by then
        state_.IsFullScreen = true;
        ApplyWindowMode();
        WaitUntilShown(*this, closing_);
    }
    if (closing_)
        return;  // the system asked the program to end meanwhile
    // Moved to a screen of another scale, the window keeps its size in points and gains or loses
    // device pixels: the picture is fitted to them anew (Relayout compares the device size).
    // On a monitor of another colour profile, the picture is made again in its colours.
    windowHandle()->installEventFilter(this);
    connect(windowHandle(), &QWindow::screenChanged, this, [this] {
        if (!closing_ && state_.CurrentIndex != 0)
            relayout_->start(kResizeSettleMs);
        FollowScreenColours();
    });
    FollowScreenColours();
    if (state_.IsFullScreen)
        platform::ShowEmptyWindowTitle(windowHandle());  // a Wayland title exists from now on
    ShowFirstPicture();
}

void frmMain::FollowScreenColours() {
    std::string profile = platform::ScreenColourProfile(windowHandle());
    if (profile == screenProfile_ || closing_)
        return;
    screenProfile_ = std::move(profile);
    gfl_.SetScreenProfile(screenProfile_);  // (every imaging object's)
    ++state_.ScreenColours;
    if (state_.CurrentIndex != 0 || navigation_.Loading())
        navigation_.ShowPicture(kReload);
}

void frmMain::ShowFirstPicture() {
    // An unreadable stored choice leaves the slideshow as it is.
    if (const auto text = Settings::Read(setting_key::kSlideshow)) {
        if (const auto choice = ParseInt16Text(*text))
            slideshow_.SetSlideshow(*choice);
    } else {
        slideshow_.SetSlideshow(0);
    }
    navigation_.ShowPicture(kRandom);
    news_.FirstPictureAsked();
}

void frmMain::PictureMade() {
    if (closing_)
        return;
    navigation_.PictureMade();
    news_.PictureMade();
}

void frmMain::ChangeRoot(const std::string& path) {
    slideshow_.Stop();
    // A close while the new root is walked stops the walk and leaves the old root as it was.
    if (!keeper_.Open(path) || closing_)
        return;
    navigation_.ForgetList();
    fileActions_.ForgetUndo();
    news_.NewRoot();
    QCoreApplication::processEvents();
    ShowFirstPicture();  // the new root's lap is as the keeper opened it
}

void frmMain::mouseReleaseEvent(QMouseEvent* event) {
    if (box_.Showing()) {
        box_.Activate();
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
    if (screen != nullptr) {
        setGeometry(WindowedPlace(screen->geometry(),
                                  style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this)));
    }
}

bool frmMain::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Expose && watched == windowHandle() && !closing_ &&
        state_.CurrentIndex != 0 && !laidOutFor_.isEmpty() && ClientSize() != laidOutFor_) {
        relayout_->start(kResizeSettleMs);
    }
    return QWidget::eventFilter(watched, event);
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
    news_.Stop();
    slideshow_.Stop();
    ending_.EraseAtEnd(erase);
    hide();  // (the display may go away here: whoever learns of it ends the list, as asked)
    bool first = false;
    const std::optional<std::string> failure = ending_.End(first);
    // A close that loses the lap must not look like one that kept it: told on the standard error
    // and in the exit status (ListEnding), and in a box unless the system asked for the end.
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
        QCoreApplication::exit(ending_.ExitCode());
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
    return !ending_.End(first);
}

void frmMain::TellOnStatusLine(const std::optional<std::string>& text) {
    if (!text)
        return;
    // Paths are UTF-8 on Windows and the file system's bytes on Linux, which Qt reads as UTF-8.
    lblError->setText(QString::fromUtf8(*text));
    lblError->adjustSize();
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
    ShowKeyedBox(QStringLiteral("Lap reset"), QStringLiteral("Last file reached     "));
}

void frmMain::ShowAbout() {
    ShowKeyedBox(QString::fromUtf8(kAboutTitle), QString::fromUtf8(kAboutText));
}

void frmMain::ShowKeyedBox(const QString& title, const QString& text) {
    box_.Show(this, title, text);
    if (!closing_) {
        raise();
        activateWindow();
    }
}

void frmMain::keyPressEvent(QKeyEvent* event) {
    // A key that reaches the window proves that it has the keyboard, whatever Qt was told last:
    // XWayland under some compositors gives the focus back after a box without a word, and the
    // viewer would stay "not in front" (its keys and slideshow paused) until a click.
    if (!isActiveWindow())
        QApplication::setActiveWindow(this);
    if (box_.TakeKey(*event))
        return;
    keyboard_.KeyDown(platform::VirtualKeyCode(*event), platform::ShiftState(event->modifiers()));
}

void frmMain::keyReleaseEvent(QKeyEvent* event) {
    // A held key repeats its presses only; its one release comes when it is let go (X11 is asked
    // for that at start, and every release it sends is then real, whatever Qt guessed; elsewhere
    // Qt makes a flagged release before each repeat).
    if ((event->isAutoRepeat() && !everyReleaseIsReal_) || box_.TakeKey(*event))
        return;
    keyboard_.KeyUp(platform::VirtualKeyCode(*event), platform::ShiftState(event->modifiers()));
}

void frmMain::Zoom() {
    if (imgFullScr->pixmap().isNull())
        return;
    if (const auto zoomed =
            ZoomIntoMiddle(gfl_, imgFullScr->pixmap().toImage(), state_.ViewMode, ClientSize()))
        PlacePicture(zoomed->picture, zoomed->topLeft);
}

void frmMain::ApplyFullScreen() {
    if (HasPicture())
        ClearPicture();  // black while the window changes
    ApplyWindowMode();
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
