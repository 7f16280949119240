#include "app/startup.h"

#include <QApplication>
#include <QSessionManager>
#include <QSocketNotifier>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/component_deployment.h"
#include "app/frm_main.h"
#include "core/paths.h"
#include "core/random.h"
#include "core/session.h"
#include "platform/single_instance.h"
#include "platform/termination.h"
#include "platform/user_temp.h"
#include "storage/frm_filescan.h"
#include "storage/list_keeper.h"

namespace korvane {

int Main(int argc, char** argv) {
    // A second start ends silently, before it touches anything.
    const platform::SingleInstance instance("korvane.lock");
    if (instance.state() == platform::SingleInstance::State::HeldElsewhere) {
        return 0;
    }

    // Taken before Qt strips the options it knows from the arguments: the whole text is the path.
    const std::string commandLine = CommandLineText(argc, argv);
    QApplication app(argc, argv);
    // Message boxes without a title of their own, and the window manager, show this name.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Korvane"));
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
    if (!keeper.Open(commandLine) || endedEarly)
        return 0;

    // The imaging component comes out of the executable; without it the program ends before any
    // window shows and without touching the list file, saying why (not a silent success).
    std::string why;
    const auto component = DeployComponent(EmbeddedComponent(), platform::UserTempFolder(), &why);
    if (!component) {
        std::fprintf(stderr, "korvane: %s\n", why.c_str());
        return 1;
    }
    // A second imaging object prepares the next pictures on the second core.
    const std::unique_ptr<imaging::IGflAx> readAhead = component->NewObject();
    frmMain window(session, component->object(), keeper, readAhead.get());
    viewer = &window;

    // Qt ends the process with exit() when the display goes away: the list is saved on the way out.
    static frmMain* lastChance = nullptr;
    lastChance = &window;
    std::atexit([] {
        if (lastChance != nullptr)
            lastChance->SaveBeforeExit();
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
