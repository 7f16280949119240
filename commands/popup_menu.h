#pragma once

#include <QMenu>
#include <QPoint>
#include <map>
#include <string>

namespace korvane {

class frmMain;

// The viewer's one menu, opened by the right mouse button. Its make-up is one table
// (popup_menu.cpp); item states are brought up to date from the window's state each time it opens,
// and the slideshow timer is off while it is open.
class PopupMenu {
  public:
    explicit PopupMenu(frmMain& window);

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

    frmMain& window_;
    QMenu menu_;
    std::map<std::string, QAction*> items_;
    std::map<std::string, QMenu*> submenus_;
};

}  // namespace korvane
