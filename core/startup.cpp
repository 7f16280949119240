#include "core/startup.h"

#include <QApplication>
#include <string>

#include "core/component_deployment.h"
#include "core/frm_main.h"
#include "core/paths.h"
#include "core/random.h"
#include "core/session.h"
#include "platform/single_instance.h"
#include "platform/user_temp.h"
#include "storage/frm_filescan.h"
#include "storage/list_file.h"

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

    Session session;
    ListFileStore store(OpenFilescanWindow);
    InitPaths(session, commandLine, store);

    // The imaging component comes out of the executable; without it the program ends silently,
    // before any window shows and without touching the list file.
    const auto component = DeployComponent(EmbeddedComponent(), platform::UserTempFolder());
    if (!component)
        return 0;
    frmMain window(session, component->object(), store);
    window.Load();
    return QApplication::exec();
}

}  // namespace korvane
