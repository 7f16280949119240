// Helper of the end-to-end test: makes the test pictures, and looks at the X screen.
//   screen_probe --make DIR          three 400 x 300 pictures of one plain colour
//   screen_probe --check SHOT.png    grabs the screen, saves it, and answers 0 when both the
//                                    pictures' colour and the status line's green are on it
//   screen_probe --shot SHOT.png     grabs the screen and saves it
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <cstdio>
#include <cstring>

namespace {

const QColor kPicture(200, 30, 60);
const QColor kStatusGreen(0, 192, 0);

int Make(const char* folder) {
    QImage image(400, 300, QImage::Format_RGB32);
    image.fill(kPicture);
    for (const char* name : {"/one.png", "/two.png", "/three.png"}) {
        if (!image.save(QString::fromLocal8Bit(folder) + name))
            return 1;
    }
    return 0;
}

int Check(const char* shot) {
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    screen.save(QString::fromLocal8Bit(shot));
    long picture = 0, green = 0;
    for (int y = 0; y < screen.height(); ++y) {
        for (int x = 0; x < screen.width(); ++x) {
            const QColor c = screen.pixelColor(x, y);
            // Sharpening and scaling may move a plain colour by a little.
            if (std::abs(c.red() - kPicture.red()) < 12 &&
                std::abs(c.green() - kPicture.green()) < 12 &&
                std::abs(c.blue() - kPicture.blue()) < 12) {
                ++picture;
            }
            if (c.red() < 40 && c.green() > 150 && c.blue() < 40)
                ++green;
        }
    }
    std::printf("picture pixels %ld, status-line green pixels %ld\n", picture, green);
    return picture > 10000 && green > 50 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--make") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        return Make(argv[2]);
    }
    if (argc == 3 && std::strcmp(argv[1], "--check") == 0) {
        QGuiApplication app(argc, argv);
        return Check(argv[2]);
    }
    if (argc == 3 && std::strcmp(argv[1], "--shot") == 0) {
        QGuiApplication app(argc, argv);
        return QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(argv[2]))
                   ? 0
                   : 1;
    }
    std::fprintf(stderr, "usage: screen_probe --make DIR | --check SHOT.png\n");
    return 2;
}
