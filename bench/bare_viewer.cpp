// The floor a Qt viewer's start stands on: a bare Qt 6 program that shows, full screen, a picture
// it makes in memory (no file, no decoding), as a viewer would show a photo fitted to the screen.
//   bare_viewer
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScreen>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QSize size = QGuiApplication::primaryScreen()->geometry().size();
    QPixmap picture(size);
    picture.fill(QColor(120, 150, 180));
    {
        QPainter painter(&picture);
        painter.fillRect(0, 0, size.width() / 2, size.height(), QColor(200, 170, 90));
    }
    QLabel label;
    label.setPixmap(picture);
    label.showFullScreen();
    return QApplication::exec();
}
