#include "viewer/keyed_box.h"

#include <QEventLoop>
#include <QKeyEvent>
#include <QMessageBox>

namespace korvane {

void KeyedBox::Show(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Information, title, text, QMessageBox::Ok, parent);
    box.setWindowModality(Qt::NonModal);  // a message box is modal of its own
    QEventLoop shown;
    QObject::connect(&box, &QMessageBox::finished, &shown, &QEventLoop::quit);
    box_ = &box;
    pressed_ = 0;
    box.show();
    box.raise();
    box.activateWindow();
    shown.exec();
    box_ = nullptr;
}

bool KeyedBox::TakeKey(const QKeyEvent& event) {
    if (box_ == nullptr)
        return false;
    const int key = event.key();
    if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space &&
        key != Qt::Key_Escape)
        return true;
    // Only a key pressed while the box shows closes it: the release of the one that opened it
    // (Enter on the menu's item) comes to the window after the box is up.
    if (event.type() == QEvent::KeyPress && !event.isAutoRepeat())
        pressed_ = key;
    else if (event.type() == QEvent::KeyRelease && !event.isAutoRepeat() && key == pressed_)
        box_->done(QMessageBox::Ok);
    return true;
}

void KeyedBox::Activate() {
    if (box_ != nullptr)
        box_->activateWindow();
}

}  // namespace korvane
