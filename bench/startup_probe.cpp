// Times a viewer from its start to its picture on the X screen: starts the command, reads a band
// of a few rows across the middle of the screen until most of it is no longer black, prints the
// milliseconds (or "timeout" after 20 s, with exit code 1), and stops the viewer.
//   startup_probe CMD [ARGS...]
//   startup_probe --make-list DIR N NAME   a list file of N entries, all naming the picture NAME
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <cstdio>
#include <cstring>

#include "core/picture_list.h"
#include "storage/list_file.h"

namespace {

// Half of the band lit: a picture fitted to the screen is there (a status line never is).
bool PictureShown(const QImage& band) {
    long lit = 0, total = 0;
    for (int y = 0; y < band.height(); ++y) {
        for (int x = 0; x < band.width(); x += 2) {
            ++total;
            if (qGray(band.pixel(x, y)) > 24)
                ++lit;
        }
    }
    return lit * 2 > total;
}

int MakeList(const char* folder, int n, const char* name) {
    korvane::PictureList list;
    for (int i = 0; i < n; ++i)
        list.Append(name);
    list.SetUnshownCount(n);
    return korvane::WriteListFile(std::string(folder) + "/_random.dat", list).ok() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--make-list") == 0)
        return MakeList(argv[2], std::atoi(argv[3]), argv[4]);
    if (argc < 2) {
        std::fprintf(stderr, "usage: startup_probe CMD [ARGS...] | --make-list DIR N NAME\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    QStringList args;
    for (int i = 2; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    QProcess viewer;
    viewer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    viewer.start(QString::fromLocal8Bit(argv[1]), args);
    const QRect area = screen->geometry();
    long ms = -1;
    while (clock.elapsed() < 20000) {
        if (PictureShown(screen->grabWindow(0, 0, area.height() / 2 - 2, area.width(), 4)
                             .toImage())) {
            ms = clock.elapsed();
            break;
        }
        QThread::msleep(2);
    }
    viewer.terminate();
    if (!viewer.waitForFinished(3000))
        viewer.kill();
    viewer.waitForFinished(3000);
    if (ms < 0) {
        std::printf("timeout\n");
        return 1;
    }
    std::printf("%ld\n", ms);
    return 0;
}
