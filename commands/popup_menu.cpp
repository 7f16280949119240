#include "commands/popup_menu.h"

#include <QTimer>

#include "commands/desktop.h"
#include "viewer/navigation.h"
#include "viewer/status_line.h"

namespace korvane {

namespace {

enum Command {
    kNone,
    kNext,
    kGetPath,
    kJmpFile,
    kJmpDir,
    kJmpRoot,
    kGetName,
    kStasisB,
    kStasis,
    kRecycle,
    kSlide,
    kView,
    kShowMsg,
    kAlertLast,
    kAutoClr,
    kDelGoRnd,
    kAboutMe,
    kHide,
    kFullScr,
    kReset,
    kRescan,
    kCloseD,
    kClose,
};

// The menu's make-up: level (1 = the menu itself, 2 and 3 = submenus), caption ("-" a separator),
// name, command and index. A row with the command kNone and a caption other than "-" opens a
// submenu.
struct Row {
    int level;
    const char* caption;
    const char* name;
    Command command;
    int index;
};

constexpr Row kRows[] = {
    {1, "*Random", "mnuNext0", kNext, 0},
    {1, "~Go Right", "mnuNext1", kNext, 1},
    {1, "~Go Left", "mnuNext2", kNext, 2},
    {1, "#Goto ...", "mnuNext4", kNext, 4},
    {1, "-", "mnuDiv5", kNone, 0},
    {1, "Copy file path", "mnuGetPath", kGetPath, 0},
    {1, "More", "mnuFile", kNone, 0},
    {2, "Shell file", "mnuJmpFile", kJmpFile, 0},
    {2, "Shell folder", "mnuJmpDir", kJmpDir, 0},
    {2, "Shell root folder", "mnuJmpRoot", kJmpRoot, 0},
    {2, "-", "mnuDiv5a", kNone, 0},
    {2, "Copy file name", "mnuGetName", kGetName, 0},
    {1, "Copy to \\stasis_back...", "mnuStasisB", kStasisB, 0},
    {1, "-", "mnuDiv5b", kNone, 0},
    {1, "Move to \\stasis...", "mnuStasis", kStasis, 0},
    {1, "Move to recycle", "mnuRecycle", kRecycle, 0},
    {1, "-", "mnuDiv4", kNone, 0},
    {1, "Settings", "mnuOptions", kNone, 0},
    {2, "Slideshow", "mnuSlideR", kNone, 0},
    {3, "Off", "mnuSlide0", kSlide, 0},
    {3, "-", "mnuSlide1", kNone, 0},
    {3, "1s", "mnuSlide2", kSlide, 2},
    {3, "3s", "mnuSlide3", kSlide, 3},
    {3, "5s", "mnuSlide4", kSlide, 4},
    {3, "10s", "mnuSlide5", kSlide, 5},
    {3, "20s", "mnuSlide6", kSlide, 6},
    {3, "-", "mnuSlide7", kNone, 0},
    {3, "Random", "mnuSlide8", kSlide, 8},
    {2, "-", "mnuSep", kNone, 0},
    {2, "View mode", "mnuViewer", kNone, 0},
    {3, "1/1, resample, slower", "mnuView0", kView, 0},
    {3, "1/1, simple, faster", "mnuView1", kView, 1},
    {3, "1/2, simple, faster", "mnuView2", kView, 2},
    {3, "1/3, simple, faster", "mnuView3", kView, 3},
    {3, "1/4, simple, faster", "mnuView4", kView, 4},
    {2, "-", "mnuFix", kNone, 0},
    {2, "Show messages", "mnuShowMsg", kShowMsg, 0},
    {2, "Show msg on last file", "mnuAlertLast", kAlertLast, 0},
    {2, "Remove path on error", "mnuAutoClr", kAutoClr, 0},
    {2, "Goto random on delete", "mnuDelGoRnd", kDelGoRnd, 0},
    {2, "-", "mnuAbout", kNone, 0},
    {2, "About ...", "mnuAboutMe", kAboutMe, 0},
    {1, "-", "mnuSep4", kNone, 0},
    {1, "Hide window", "mnuHide", kHide, 0},
    {1, "Fullscreen", "mnuFullScr", kFullScr, 0},
    {1, "-", "mnuSep1", kNone, 0},
    {1, "Reset viewer", "mnuReset", kReset, 0},
    {1, "Rebuild list...", "mnuRescan", kRescan, 0},
    {1, "-", "mnuSep2", kNone, 0},
    {1, "Close && erase list", "mnuCloseD", kCloseD, 0},
    {1, "Close", "mnuClose", kClose, 0},
};

}  // namespace

PopupMenu::PopupMenu(MenuTarget& window)
    : window_(window), menu_(QStringLiteral("Popup"), window.widget()) {
    QMenu* parents[4] = {nullptr, &menu_, nullptr, nullptr};
    for (const Row& row : kRows) {
        QMenu* parent = parents[row.level];
        const QString caption = QString::fromUtf8(row.caption);
        if (caption == "-") {
            parent->addSeparator();
        } else if (row.command == kNone) {
            QMenu* sub = parent->addMenu(caption);
            submenus_[row.name] = sub;
            parents[row.level + 1] = sub;
        } else {
            // "&&" shows as one ampersand; no item has an access key.
            QAction* action = parent->addAction(caption);
            const Command command = row.command;
            const int index = row.index;
            QObject::connect(action, &QAction::triggered, &menu_,
                             [this, command, index] { Run(command, index); });
            items_[row.name] = action;
        }
    }
    for (const char* name :
         {"mnuSlide0", "mnuSlide2", "mnuSlide3", "mnuSlide4", "mnuSlide5", "mnuSlide6", "mnuSlide8",
          "mnuView0", "mnuView1", "mnuView2", "mnuView3", "mnuView4", "mnuAutoClr", "mnuDelGoRnd",
          "mnuFullScr", "mnuShowMsg", "mnuAlertLast"}) {
        items_[name]->setCheckable(true);
    }
}

QAction* PopupMenu::item(const std::string& name) const {
    const auto it = items_.find(name);
    return it == items_.end() ? nullptr : it->second;
}

QMenu* PopupMenu::submenu(const std::string& name) const {
    const auto it = submenus_.find(name);
    return it == submenus_.end() ? nullptr : it->second;
}

void PopupMenu::Update() {
    const ViewState& s = window_.state();
    const bool navigable = s.SlideInterval == 0 && window_.session().List.LiveCount() != 0;
    for (const char* name : {"mnuNext0", "mnuNext1", "mnuNext2", "mnuNext4"})
        items_[name]->setEnabled(navigable);
    submenus_["mnuSlideR"]->setTitle(s.SlideInterval != 0 ? QStringLiteral("Slideshow (enabled)")
                                                          : QStringLiteral("Slideshow"));
    const std::pair<const char*, int> slides[] = {
        {"mnuSlide0", 0},     {"mnuSlide2", 1000},  {"mnuSlide3", 3000}, {"mnuSlide4", 5000},
        {"mnuSlide5", 10000}, {"mnuSlide6", 20000}, {"mnuSlide8", 8}};
    for (const auto& [name, interval] : slides)
        items_[name]->setChecked(s.SlideInterval == interval);
    for (int k = 0; k <= 4; ++k)
        items_["mnuView" + std::to_string(k)]->setChecked(s.ViewMode == k);
    for (const char* name : {"mnuGetPath", "mnuRecycle", "mnuJmpDir", "mnuStasis", "mnuStasisB",
                             "mnuJmpFile", "mnuGetName"}) {
        items_[name]->setEnabled(s.CurrentIndex != 0);
    }
    items_["mnuAutoClr"]->setChecked(s.RemovePathOnError);
    items_["mnuDelGoRnd"]->setChecked(s.RandomAfterDelete);
    items_["mnuFullScr"]->setChecked(s.IsFullScreen);
    items_["mnuShowMsg"]->setChecked(s.ShowMessages);
    items_["mnuAlertLast"]->setChecked(s.AlertLastFile);
}

void PopupMenu::Open(QPoint pos) {
    Update();
    window_.slideTimer()->stop();
    menu_.exec(pos);
    RearmSlideTimer(*window_.slideTimer(), window_.state());
}

void PopupMenu::Next(int index) {
    ViewState& s = window_.state();
    if (s.SlideInterval != 0 || window_.session().List.LiveCount() == 0)
        return;
    if (index == 4) {
        s.GotoActive = true;
        window_.ShowMessage(kGotoPrompt, "", "#");
        if (!s.ShowMessages)
            window_.SetStatusVisible(true);
        return;
    }
    window_.Navigate(static_cast<std::uint8_t>(index));
}

void PopupMenu::Run(int command, int index) {
    ShellCommands shell(window_.session(), window_.state(), SystemDesktop());
    switch (command) {
        case kNext:
            Next(index);
            break;
        case kGetPath:
            shell.CopyFilePath();
            break;
        case kJmpFile:
            shell.ShellFile();
            break;
        case kJmpDir:
            shell.ShellFolder();
            break;
        case kJmpRoot:
            shell.ShellRootFolder();
            break;
        case kGetName:
            shell.CopyFileName();
            break;
        case kStasisB:
            window_.fileActions().StashCurrent(true);
            break;
        case kStasis:
            window_.fileActions().StashCurrent(false);
            break;
        case kRecycle:
            window_.fileActions().RecycleCurrent(true, true);
            break;
        case kSlide:
            window_.slideshow().SetSlideshow(static_cast<std::int16_t>(index));
            break;
        case kView:
            window_.SetViewMode(static_cast<std::uint8_t>(index));
            break;
        case kShowMsg:
            window_.ToggleShowMessages();
            break;
        case kAlertLast:
            window_.ToggleAlertLastFile();
            break;
        case kAutoClr:
            window_.ToggleRemovePathOnError();
            break;
        case kDelGoRnd:
            window_.ToggleRandomAfterDelete();
            break;
        case kAboutMe:
            ShowAbout(window_.widget());
            break;
        case kHide:
            window_.HideWindow();
            break;
        case kFullScr:
            window_.ToggleFullScreen();
            break;
        case kReset:
            window_.ResetViewer();
            break;
        case kRescan:
            window_.RebuildList();
            break;
        case kCloseD:
            window_.CloseViewer(true);
            break;
        case kClose:
            window_.CloseViewer(false);
            break;
        default:
            break;
    }
}

}  // namespace korvane
