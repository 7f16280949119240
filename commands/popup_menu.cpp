#include "commands/popup_menu.h"

#include <QTimer>

#include "viewer/slideshow.h"

namespace korvane {

PopupMenu::PopupMenu(QWidget* parent, const ViewState& state, const PictureList& list,
                     QTimer& slideTimer, CommandTarget& commands)
    : state_(state), list_(list), slideTimer_(slideTimer), menu_(QStringLiteral("Popup"), parent) {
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
            if (row.command == Command::Slideshow)
                slideshowMenu_ = parentMenu;
            QObject::connect(action, &QAction::triggered, &menu_, [this, &row, &commands] {
                if (IsAllowed(row, state_, list_, true))
                    commands.Run(row);
            });
            items_[row.name] = action;
        }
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
        if (action == nullptr)
            continue;
        action->setEnabled(IsAllowed(row, state_, list_, true));
        if (row.command == Command::Undo) {
            action->setText(state_.UndoWhat.empty() ? QStringLiteral("Undo")
                                                    : QStringLiteral("Undo ") +
                                                          QString::fromStdString(state_.UndoWhat));
        }
        if (row.checked != Checked::Never)
            action->setChecked(IsChecked(row, state_));
    }
    slideshowMenu_->setTitle(state_.SlideInterval != 0 ? QStringLiteral("Slideshow (enabled)")
                                                       : QStringLiteral("Slideshow"));
}

void PopupMenu::Open(QPoint pos) {
    Update();
    slideTimer_.stop();
    menu_.exec(pos);
    RearmSlideTimer(slideTimer_, state_);
}

}  // namespace korvane
