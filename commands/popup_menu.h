#pragma once

#include <QMenu>
#include <QPoint>
#include <map>
#include <memory>
#include <string>

#include "commands/command_table.h"
#include "core/picture_list.h"
#include "viewer/view_state.h"

class QTimer;
class QWidget;

namespace korvane {

// The viewer's one menu, opened by the right mouse button and built from the command table. Item
// states are brought up to date from the window's state each time it opens, and the slideshow
// timer is off while it is open.
//
// With KORVANE_MENU_LOG naming a file, the menu tells it what it shows, so that a test driving the
// real program can choose an item by its text: each (sub)menu shown adds "item X Y W H ENABLED
// TEXT" per item (its box on the screen, in the screen's pixels), and each item that becomes the
// active one (by the keys or the pointer) "active TEXT".
class PopupMenu {
  public:
    PopupMenu(QWidget* parent, const ViewState& state, const PictureList& list, QTimer& slideTimer,
              CommandTarget& commands);

    // Updates the items, pauses the slideshow, shows the menu at pos and runs the chosen command,
    // then lets the timer follow the slideshow again.
    void Open(QPoint pos);
    // The item states from the window's state, as at each opening.
    void Update();

    QMenu& menu() { return menu_; }
    // An item by its name (mnuNext0, mnuSlide3, mnuView1, mnuGetPath, ...); nullptr for none.
    QAction* item(const std::string& name) const;
    QMenu* submenu(const std::string& name) const;

  private:
    const ViewState& state_;
    const PictureList& list_;
    QTimer& slideTimer_;
    QMenu menu_;
    QMenu* slideshowMenu_ = nullptr;  // its title tells whether the slideshow runs
    std::map<std::string, QAction*> items_;
    std::map<std::string, QMenu*> submenus_;
    std::unique_ptr<QObject> log_;  // the menu told to a file, for the end-to-end tests
};

}  // namespace korvane
