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
    if (event.type() == QEvent::KeyRelease && !event.isAutoRepeat() &&
        (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space ||
         key == Qt::Key_Escape)) {
        box_->done(QMessageBox::Ok);
    }
    return true;
}

void KeyedBox::Activate() {
    if (box_ != nullptr)
        box_->activateWindow();
}

}  // namespace korvane
