#include "core/startup.h"

#include <QApplication>
#include <QWidget>
#include <memory>
#include <string>

#include "core/paths.h"
#include "core/random.h"
#include "core/session.h"
#include "platform/single_instance.h"
#include "storage/frm_filescan.h"
#include "storage/list_file.h"

namespace korvane {

namespace {

// The main window is made here once it exists; without a window the process ends when Main
// returns.
std::unique_ptr<QWidget> CreateMainWindow(Session&) {
    return nullptr;
}

}  // namespace

int Main(int argc, char** argv) {
    // A second start ends silently, before it touches anything.
    const platform::SingleInstance instance("korvane.lock");
    if (instance.state() == platform::SingleInstance::State::HeldElsewhere) {
        return 0;
    }

    // Taken before Qt strips the options it knows from the arguments: the whole text is the path.
    const std::string commandLine = CommandLineText(argc, argv);
    QApplication app(argc, argv);
    SeedRandom(ClockSeed());

    Session session;
    ListFileStore store(OpenFilescanWindow);
    InitPaths(session, commandLine, store);

    const auto window = CreateMainWindow(session);
    if (!window) {
        return 0;
    }
    return QApplication::exec();
}

}  // namespace korvane
