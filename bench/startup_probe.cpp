// Times a viewer from its start to its picture on the X screen: starts the command, reads a band
// of a few rows across the middle of the screen until most of it is no longer black, prints the
// milliseconds (or "timeout" after 20 s, with exit code 1), and stops the viewer.
//   startup_probe CMD [ARGS...]
//   startup_probe --keys N CMD [ARGS...]   after the first picture, N times: Space, then the
//                                          milliseconds until the band changes, a second apart
//                                          (KEY_PAUSE_MS sets another pause: 40 is the key repeat)
//   startup_probe --taps N MS CMD [ARGS...]
//                                          after the first picture, N taps of Space MS ms apart;
//                                          prints "settled T pictures K": T ms from the last tap
//                                          to the band's last change, K the pictures the band
//                                          showed after the first (the band still for 2 s ends it)
//   startup_probe --timeline CMD [ARGS...] as the first form, with KORVANE_START_TIMELINE set:
//                                          then each stage korvane marks, in ms from the start
//                                          of the command, and the picture's sight on screen
//   startup_probe --make-list DIR N NAME   a list file of N entries, all naming the picture NAME
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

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
    int presses = 0;
    int taps = 0, tapMs = 0;
    int first = 1;
    bool timeline = false;
    if (argc >= 3 && std::strcmp(argv[1], "--timeline") == 0) {
        timeline = true;
        first = 2;
    } else if (argc >= 4 && std::strcmp(argv[1], "--keys") == 0) {
        presses = std::atoi(argv[2]);
        first = 3;
    } else if (argc >= 5 && std::strcmp(argv[1], "--taps") == 0) {
        taps = std::atoi(argv[2]);
        tapMs = std::atoi(argv[3]);
        first = 4;
    }
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    QStringList args;
    for (int i = first + 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    QProcess viewer;
    if (timeline) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("KORVANE_START_TIMELINE"), QStringLiteral("1"));
        viewer.setProcessEnvironment(environment);
    } else {
        viewer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    QElapsedTimer clock;
    clock.start();
    viewer.start(QString::fromLocal8Bit(argv[first]), args);
    const QRect area = screen->geometry();
    long ms = -1;
    while (clock.elapsed() < 20000) {
        if (PictureShown(
                screen->grabWindow(0, 0, area.height() / 2 - 2, area.width(), 4).toImage())) {
            ms = clock.elapsed();
            break;
        }
        QThread::msleep(2);
    }
    // Key to screen: the band read until it differs from the picture before the key.
    const auto band = [&] {
        return screen->grabWindow(0, 0, area.height() / 2 - 2, area.width(), 4).toImage();
    };
    bool keysFailed = false;
    const int pause = qEnvironmentVariableIsSet("KEY_PAUSE_MS")
                          ? qEnvironmentVariableIntValue("KEY_PAUSE_MS")
                          : 1000;
    for (int i = 0; ms >= 0 && i < presses; ++i) {
        QThread::msleep(static_cast<unsigned long>(pause));
        const QImage before = band();
        // From before xdotool starts: its own start-up counts against every viewer alike.
        QElapsedTimer key;
        key.start();
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("key"), QStringLiteral("space")});
        long changed = -1;
        while (key.elapsed() < 10000) {
            if (band() != before) {
                changed = key.elapsed();
                break;
            }
            QThread::msleep(1);
        }
        if (changed < 0) {
            keysFailed = true;
            std::printf("timeout\n");
        } else {
            std::printf("%ld\n", changed);
        }
        std::fflush(stdout);
    }
    if (ms >= 0 && taps > 0) {
        QThread::msleep(1000);
        // Each tap a process of its own, started on time whatever the ones before are doing; the
        // last tap is in once its process has ended.
        std::vector<std::unique_ptr<QProcess>> tappers;
        QElapsedTimer clock2;
        clock2.start();
        QImage seen = band();
        int pictures = 0;
        long lastChange = -1;
        for (int i = 0; i < taps; ++i) {
            while (clock2.elapsed() < static_cast<long>(i) * tapMs) {
                if (const QImage now = band(); now != seen) {
                    seen = now;
                    ++pictures;
                    lastChange = clock2.elapsed();
                }
                QThread::msleep(1);
            }
            tappers.push_back(std::make_unique<QProcess>());
            tappers.back()->start(QStringLiteral("xdotool"),
                                  {QStringLiteral("key"), QStringLiteral("space")});
        }
        for (auto& tapper : tappers)
            tapper->waitForFinished(10000);
        const long lastTap = clock2.elapsed();
        long still = clock2.elapsed();
        while (clock2.elapsed() - still < 2000 && clock2.elapsed() < 30000) {
            if (const QImage now = band(); now != seen) {
                seen = now;
                ++pictures;
                lastChange = clock2.elapsed();
                still = lastChange;
            }
            QThread::msleep(1);
        }
        std::printf("settled %ld pictures %d\n", std::max(0L, lastChange - lastTap), pictures);
        std::fflush(stdout);
    }
    viewer.terminate();
    if (!viewer.waitForFinished(3000))
        viewer.kill();
    viewer.waitForFinished(3000);
    if (ms < 0) {
        std::printf("timeout\n");
        return 1;
    }
    if (timeline) {
        // The marks are on the monotonic clock this process's timer started from.
        const double started = static_cast<double>(clock.msecsSinceReference());
        for (const QByteArray& line : viewer.readAllStandardError().split('\n')) {
            const QList<QByteArray> words = line.split(' ');
            if (words.size() < 3 || words[0] != "korvane-timeline")
                continue;
            std::printf("%7.1f ms  %s\n", words[1].toDouble() - started,
                        line.mid(words[0].size() + words[1].size() + 2).constData());
        }
        std::printf("%7ld ms  picture seen on screen\n", ms);
    } else if (presses == 0 && taps == 0) {
        std::printf("%ld\n", ms);
    }
    return keysFailed ? 1 : 0;
}
