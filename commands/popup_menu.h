#pragma once

#include <QMenu>
#include <QPoint>
#include <map>
#include <string>

#include "commands/file_actions.h"
#include "core/session.h"
#include "viewer/slideshow.h"
#include "viewer/view_state.h"
#include "viewer/window_commands.h"

class QTimer;
class QWidget;

namespace korvane {

// What the menu needs of the window: its state and concerns, and the commands only the menu
// reaches. The main window implements it.
class MenuTarget : public WindowCommands {
  public:
    // The window itself, as the parent of the menu and of the boxes it opens.
    virtual QWidget* widget() = 0;
    virtual ViewState& state() = 0;
    virtual Session& session() = 0;
    virtual QTimer* slideTimer() const = 0;
    virtual FileActions& fileActions() = 0;
    virtual Slideshow& slideshow() = 0;
    virtual void SetViewMode(std::uint8_t mode) = 0;
    virtual void ToggleShowMessages() = 0;
    virtual void ToggleAlertLastFile() = 0;
    virtual void ToggleRemovePathOnError() = 0;
    virtual void ToggleRandomAfterDelete() = 0;
    virtual void ResetViewer() = 0;
    virtual void RebuildList() = 0;
};

// The viewer's one menu, opened by the right mouse button. Its make-up is one table
// (popup_menu.cpp); item states are brought up to date from the window's state each time it opens,
// and the slideshow timer is off while it is open.
class PopupMenu {
  public:
    explicit PopupMenu(MenuTarget& window);

    // Updates the items, pauses the slideshow, shows the menu at pos and runs the chosen command,
    // then lets the timer follow the slideshow again.
    void Open(QPoint pos);
    // The item states from the window's state, as at each opening.
    void Update();
    // The click of "*Random", "~Go Right", "~Go Left" (0, 1, 2) or "#Goto ..." (4).
    void Next(int index);

    QMenu& menu() { return menu_; }
    // An item by its name (mnuNext0, mnuSlide3, mnuView1, mnuGetPath, ...).
    QAction* item(const std::string& name) const;
    QMenu* submenu(const std::string& name) const;

  private:
    void Run(int command, int index);

    MenuTarget& window_;
    QMenu menu_;
    std::map<std::string, QAction*> items_;
    std::map<std::string, QMenu*> submenus_;
};

}  // namespace korvane
