#include "app/startup.h"

#include <QApplication>
#include <QMessageBox>
#include <QSemaphore>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QThread>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/app_icon.h"
#include "app/component_deployment.h"
#include "app/frm_main.h"
#include "app/settings.h"
#include "app/start_timeline.h"
#include "core/paths.h"
#include "core/random.h"
#include "core/session.h"
#include "platform/command_line.h"
#include "platform/single_instance.h"
#include "platform/termination.h"
#include "platform/user_temp.h"
#include "platform/window_system.h"
#include "storage/frm_filescan.h"
#include "storage/list_keeper.h"

namespace korvane {

namespace {

// The viewer whose lap is saved when the process is about to end without a close.
std::atomic<frmMain*> lastChance{nullptr};
QtMessageHandler qtHandler = nullptr;

// Qt's Wayland plug-in ends the process with _exit() when the compositor goes away (a logout, a
// crash), running no exit handler; what it says just before, through the message handler, is the
// last moment to save the lap. Its X11 plug-in (and Xlib under it) call exit() instead, from
// whichever thread met the broken connection, in the middle of whatever the window's thread was
// doing. Either may come on another thread than the window's, and both at once: the save runs on
// the window's thread, in the handler when the word comes there, else queued there while the
// other thread waits for it a moment; once (whichever comes first).
QSemaphore lossSaved;
std::mutex lossSaving;  // held by whichever thread saves, so that the other waits for its end

void SaveOnLostConnection() {
    const auto save = [] {
        const std::lock_guard guard(lossSaving);
        if (frmMain* viewer = lastChance.exchange(nullptr)) {
            std::fprintf(stderr,
                         viewer->SaveBeforeExit()
                             ? "korvane: the display connection ended; the lap was saved\n"
                             : "korvane: the display connection ended; the lap was not saved\n");
        }
        lossSaved.release();
    };
    frmMain* viewer = lastChance.load();
    if (viewer == nullptr || QThread::currentThread() == viewer->thread()) {
        save();  // the save, or the wait for the other thread's
        return;
    }
    QMetaObject::invokeMethod(viewer, save, Qt::QueuedConnection);
    // The window's thread may itself be stuck in a call on the dead connection, which this thread
    // was to answer: then it touches no list, and the save runs here.
    constexpr int kWindowPatienceMs = 1000;
    if (!lossSaved.tryAcquire(1, kWindowPatienceMs))
        save();
}

void OnQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (qtHandler != nullptr)
        qtHandler(type, context, message);
    // Told just before the plug-in ends the process (Xlib's handler and the X11 plug-in with
    // exit(), the Wayland plug-in with _exit()): the process ends here, once the lap is saved.
    // exit() would first run the destructors of whatever statics were made since the viewer
    // started, while the threads that prepare pictures, save and walk may still use them.
    if (type == QtWarningMsg && (message.startsWith(QLatin1String("The Wayland connection")) ||
                                 message.startsWith(QLatin1String("The X11 connection broke")))) {
        SaveOnLostConnection();
        std::fflush(nullptr);
        std::_Exit(1);
    }
}

}  // namespace

int Main(int argc, char** argv) {
    StartMark("main");
    // A second start ends silently, before it touches anything.
    const platform::SingleInstance instance("korvane.lock");
    if (instance.state() == platform::SingleInstance::State::HeldElsewhere) {
        return 0;
    }

    // Taken before Qt strips the options it knows from the arguments: the whole text is the path.
    const std::vector<std::string> arguments = platform::ProgramArguments(argc, argv);
    std::vector<const char*> argumentTexts;
    for (const std::string& argument : arguments)
        argumentTexts.push_back(argument.c_str());
    const std::string commandLine =
        CommandLineText(static_cast<int>(argumentTexts.size()), argumentTexts.data());
    // In a Wayland session Korvane is a Wayland client (Qt 6.4 itself would choose X11 under
    // GNOME), through XWayland only when the Wayland plug-in is missing; the user's own choice
    // stands. (Wine hands a Windows program the Linux session's variables: not there.)
#ifndef Q_OS_WIN
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") &&
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "wayland;xcb");
    }
#endif
    // The imaging component comes up on the other core while Qt does and the list is read: the
    // first picture's decoding starts once all three are there. (It touches neither Qt's
    // application object nor the window system.)
    struct Deployed {
        std::unique_ptr<GflComponent> component;
        std::unique_ptr<imaging::IGflAx> readAhead;  // a second object, for the other core
        std::string why;
    } deployed;
    std::jthread deploying([&deployed] {
        deployed.component =
            DeployComponent(EmbeddedComponent(), platform::UserTempFolder(), &deployed.why);
        if (deployed.component)
            deployed.readAhead = deployed.component->NewObject();
        StartMark("imaging module up");
    });
    qtHandler = qInstallMessageHandler(OnQtMessage);
    QApplication app(argc, argv);
    StartMark("Qt up");
    // Message boxes without a title of their own show this name; a title of a box's own stands
    // alone (a display name would be appended to every title).
    QCoreApplication::setApplicationName(QStringLiteral("Korvane"));
    // The desktop entry it was installed with: docks find its icon by it (the Wayland app_id).
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.korvane.Korvane"));
    QApplication::setWindowIcon(KorvaneIcon());  // where the window system takes one (X11)
    SeedRandom(ClockSeed());
    // From here on, a request to end waits for the window (which saves the list) to take it.
    const int endRequests = platform::TerminationRequests();

    Session session;
    ListFileStore store(OpenFilescanWindow);
    ListKeeper keeper(session, store);

    // A logout, a shutdown or a signal closes the viewer as a close request does, lap saved.
    // Before the viewer exists (the walk of a new root at start), it ends the walk, and the
    // program ends without writing half a list.
    frmMain* viewer = nullptr;
    bool endedEarly = false;
    std::unique_ptr<QSocketNotifier> requests;
    if (endRequests >= 0) {
        requests = std::make_unique<QSocketNotifier>(endRequests, QSocketNotifier::Read);
        QObject::connect(requests.get(), &QSocketNotifier::activated, &app,
                         [endRequests, &viewer, &endedEarly, &keeper] {
                             platform::DrainTerminationRequests(endRequests);
                             if (viewer != nullptr) {
                                 viewer->EndOnRequest();
                             } else {
                                 endedEarly = true;
                                 keeper.StopBuilding();
                             }
                         });
    }
    {
        ViewState stored;  // the walks need "More formats" before the window reads the rest
        ReadSwitches(stored);
        session.MoreFormats = stored.MoreFormats;
    }
    if (!keeper.Open(commandLine) || endedEarly)
        return 0;
    StartMark("list open");

    // The imaging component comes out of the executable; without it the program ends before any
    // window shows and without touching the list file, saying why (not a silent success).
    deploying.join();
    const std::string& why = deployed.why;
    const std::unique_ptr<GflComponent>& component = deployed.component;
    if (!component) {
        std::fprintf(stderr, "korvane: %s\n", why.c_str());
#ifdef Q_OS_WIN
        // A Windows program has no standard error anybody reads: the reason goes in a box.
        QMessageBox::critical(nullptr, QStringLiteral("Korvane"),
                              QStringLiteral("Korvane cannot start: ") + QString::fromUtf8(why));
#endif
        return 1;
    }
    // A second imaging object makes the pictures on the second core; further ones take over from
    // it when it is stuck on a picture nobody wants any more.
    frmMain window(session, component->object(), keeper, deployed.readAhead.get(),
                   [&component] { return component->NewObject(); });
    viewer = &window;
    StartMark("window made");

    // A lost display is met in OnQtMessage. Any other exit() (a library's that says nothing
    // first) saves the lap here, and ends the process as soon as it can: exit() would go on to
    // destroy the statics made before this handler while the threads that prepare pictures, save
    // and walk still use them.
    lastChance = &window;
    std::atexit([] {
        SaveOnLostConnection();
        std::fflush(nullptr);
        std::_Exit(1);
    });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                     [&window](QSessionManager&) { window.EndOnRequest(); });

    window.Load();
    int code = window.Closed() ? window.ExitCode() : QApplication::exec();
    lastChance = nullptr;
    if (!window.Closed()) {
        window
            .SaveBeforeExit();  // the event loop ended some other way: the lap is kept all the same
        code = window.ExitCode();
    }
    // The lap is saved and the viewer gone. What is left would only wait: a picture being made
    // ahead (a hostile file can take long) would be waited for before its module is unloaded.
    // Settings are written as they change, so nothing is lost by not unwinding.
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace korvane
