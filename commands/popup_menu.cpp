/*
 * Builds a tree of Qt menus from the command table once, in the constructor, and afterwards only
 * refreshes its texts, marks and enabled states. Opening runs Update, stops the slide timer,
 * blocks in the menu's own event loop and then rearms the timer; a chosen item reaches the command
 * target through its triggered signal. Two event filters watch menus being shown: one moves
 * third-level menus, the other, present only when the environment asks for it, writes items to a
 * file.
 */
#include "commands/popup_menu.h"

#include <QEvent>
#include <QFile>
#include <QScreen>
#include <QTimer>

#include "viewer/slideshow.h"

namespace korvane {

namespace {

// The text of an item as it is shown ("&&" is one ampersand; no item has an access key).
QString ShownText(const QAction& action) {
    QString text = action.text();
    text.replace(QStringLiteral("&&"), QStringLiteral("&"));
    return text;
}

// Tells the file each menu shown and each item made active (see popup_menu.h).
class MenuLog final : public QObject {
  public:
    explicit MenuLog(const QString& path) : file_(path) {
        // Unbuffered, so that each line reaches the file at once and can be read while the menu is
        // still open.
        file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
    }

    void Watch(QMenu& menu) {
        menu.installEventFilter(this);
        QObject::connect(&menu, &QMenu::hovered, this,
                         [this](QAction* action) { Write("active " + ShownText(*action)); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* menu = qobject_cast<QMenu*>(watched);
        if (event->type() == QEvent::Show && menu != nullptr) {
            // Qt places widgets in logical pixels; at a ratio of 1.5 an item at x 100, 80 wide, is
            // written as 150 and 120.
            const qreal ratio = menu->devicePixelRatioF();
            for (QAction* action : menu->actions()) {
                if (action->isSeparator())
                    continue;
                const QRect box(menu->mapToGlobal(menu->actionGeometry(action).topLeft()),
                                menu->actionGeometry(action).size());
                Write(QStringLiteral("item %1 %2 %3 %4 %5 ")
                          .arg(qRound(box.x() * ratio))
                          .arg(qRound(box.y() * ratio))
                          .arg(qRound(box.width() * ratio))
                          .arg(qRound(box.height() * ratio))
                          .arg(action->isEnabled() ? 1 : 0) +
                      ShownText(*action));
            }
        }
        // False passes the event on, so the menu still handles its own showing.
        return false;
    }

  private:
    void Write(const QString& line) { file_.write((line + '\n').toUtf8()); }

    QFile file_;
};

// Keeps a menu of the third level on the side its parent went to. At the screen's right edge the
// second level opens to the left of the first; Qt opens the third to the right of the second,
// where it fits, over the first menu and its items. As desktop menus do, it goes on leftwards.
class KeepsSide final : public QObject {
  public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* menu = qobject_cast<QMenu*>(watched);
        if (event->type() != QEvent::Show || menu == nullptr)
            return false;
        // Only a menu whose parent and grandparent are both menus can go on from here; a
        // second-level menu has the viewer's widget or nothing as grandparent, and stays put.
        auto* parent = qobject_cast<QMenu*>(menu->parentWidget());
        auto* grand = parent == nullptr ? nullptr : qobject_cast<QMenu*>(parent->parentWidget());
        if (grand == nullptr || !menu->geometry().intersects(grand->geometry()))
            return false;
        const QRect screen = menu->screen()->availableGeometry();
        QRect moved = menu->geometry();
        // Flips the menu to the other side of its parent. With the parent at 600 to 799 and a menu
        // 150 wide opened at 800, the new left edge is 600 - 150 = 450. The + 1 is there because
        // QRect::right() is the last column inside the box.
        moved.moveLeft(moved.left() > parent->geometry().left()
                           ? parent->geometry().left() - moved.width()
                           : parent->geometry().right() + 1);
        // Where the other side would leave the screen or still cover the first menu, Qt's own
        // placement is kept.
        if (screen.contains(moved) && !moved.intersects(grand->geometry()))
            menu->move(moved.topLeft());
        return false;
    }
};

}  // namespace

PopupMenu::PopupMenu(QWidget* parent, const ViewState& state, const PictureList& list,
                     QTimer& slideTimer, CommandTarget& commands)
    : state_(state), list_(list), slideTimer_(slideTimer), menu_(QStringLiteral("Popup"), parent) {
    // Indexed by row level: the menu that takes rows of that level. A submenu row fills the slot
    // below its own, so it must precede its items in the table, and it can sit at level 1 or 2 at
    // most, as the last slot is 3.
    QMenu* parents[4] = {nullptr, &menu_, nullptr, nullptr};
    for (const CommandRow& row : CommandTable()) {
        if (row.level == 0)
            continue;  // keys only
        QMenu* parentMenu = parents[row.level];
        const QString caption = QString::fromUtf8(row.caption);
        if (caption == "-") {
            parentMenu->addSeparator();
        } else if (row.command == Command::None) {
            QMenu* sub = parentMenu->addMenu(caption);
            submenus_[row.name] = sub;
            parents[row.level + 1] = sub;
        } else {
            QAction* action = parentMenu->addAction(caption);
            action->setCheckable(row.checked != Checked::Never);
            // Update sets this menu's title without a null test, so the table must keep a
            // Slideshow row that is shown in the menu.
            if (row.command == Command::Slideshow)
                slideshowMenu_ = parentMenu;
            // The row is captured by reference, so the table has to outlive the menu. The
            // permission is asked again here because the state may have changed since Update
            // enabled the item.
            QObject::connect(action, &QAction::triggered, &menu_, [this, &row, &commands] {
                if (IsAllowed(row, state_, list_, true))
                    commands.Run(row);
            });
            items_[row.name] = action;
        }
    }
    // Owned by menu_ as its child, and installed on the submenus alone.
    auto* keepsSide = new KeepsSide(&menu_);
    for (const auto& [name, sub] : submenus_)
        sub->installEventFilter(keepsSide);
    if (const QString path = qEnvironmentVariable("KORVANE_MENU_LOG"); !path.isEmpty()) {
        auto log = std::make_unique<MenuLog>(path);
        log->Watch(menu_);
        for (const auto& [name, sub] : submenus_)
            log->Watch(*sub);
        log_ = std::move(log);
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
    for (const CommandRow& row : CommandTable()) {
        QAction* action = item(row.name);
        // Separators, submenu titles and rows for keys only have no action under their name.
        if (action == nullptr)
            continue;
        action->setEnabled(IsAllowed(row, state_, list_, true));
        if (row.command == Command::Undo) {
            action->setText(state_.UndoWhat.empty() ? QStringLiteral("Undo")
                                                    : QStringLiteral("Undo ") +
                                                          QString::fromStdString(state_.UndoWhat));
        }
        // Qt flips a checkable action by itself when it is chosen; setting the mark from the state
        // corrects that at the next opening. setChecked does not emit triggered, so no command
        // runs from here.
        if (row.checked != Checked::Never)
            action->setChecked(IsChecked(row, state_));
    }
    slideshowMenu_->setTitle(state_.SlideInterval != 0 ? QStringLiteral("Slideshow (enabled)")
                                                       : QStringLiteral("Slideshow"));
}

void PopupMenu::Open(QPoint pos) {
    Update();
    slideTimer_.stop();
    // Returns once the menu has closed. Rearming comes after it, so the timer follows the state as
    // it stands then, including an interval changed while the menu was open.
    menu_.exec(pos);
    RearmSlideTimer(slideTimer_, state_);
}

}  // namespace korvane
