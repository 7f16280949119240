// Helper of the end-to-end test: makes the test pictures, and looks at the X screen.
//   screen_probe --make DIR          three 400 x 300 pictures of one plain colour
//   screen_probe --check SHOT.png    grabs the screen, saves it, and answers 0 when both the
//                                    pictures' colour and the status line's green are on it
//   screen_probe --shot SHOT.png     grabs the screen and saves it
//   screen_probe --photo FILE WxH SEED
//                                    a photo-like picture: smooth colour, fine detail, never dark
//   screen_probe --make-list DIR N   a list file of N entries naming pictures that are not there
//   screen_probe --make-tree DIR N   N empty files named as pictures, a thousand to a folder
//   screen_probe --hostile-file NAME FILE
//                                    the file of that name in the hostile corpus
//   screen_probe --hostile DIR       the hostile corpus, large pictures from small files (an
//                                    81-megapixel Targa of 118 bytes, a 100-megapixel PNG, three
//                                    196-megapixel PNGs of zeros), and an ordinary photo first and
//                                    last; their list file in that order
//   screen_probe --bbox SHOT.png [X Y]
//                                    grabs the screen, saves it, and prints the box "X Y W H" of
//                                    what is lit on it, the status line of a window at X,Y aside
//   screen_probe --bbox-of SHOT.png [X Y]
//                                    the same of a screenshot taken before (grim's, say)
//   screen_probe --drag-source FOLDER
//                                    a small window at the screen's top left corner, titled
//                                    "korvane-drag-source": a press on it drags FOLDER as a file
//                                    manager does (text/uri-list), and the drop ends the program
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDrag>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QRasterWindow>
#include <QScreen>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <utility>

#include <zlib.h>
#include <fstream>
#include <vector>

#include "core/picture_list.h"
#include "storage/list_file.h"
#include "support/hostile_corpus.h"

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

int Photo(const char* file, const char* size, int seed) {
    int w = 0, h = 0;
    if (std::sscanf(size, "%dx%d", &w, &h) != 2 || w < 1 || h < 1)
        return 2;
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // A slow gradient tinted by the seed, and a one-pixel texture that only a picture shown
            // at full resolution keeps.
            const int detail = ((x + y) % 2 == 0 ? 28 : 0) + ((x / 3 + seed) % 4 == 0 ? 20 : 0);
            const int r = 60 + (x * 120 / w + seed * 37) % 140 + detail / 2;
            const int g = 60 + (y * 120 / h + seed * 53) % 140 + detail / 3;
            const int b = 60 + ((x + y) * 60 / (w + h) + seed * 71) % 140 + detail / 2;
            line[x] = qRgb(std::min(r, 255), std::min(g, 255), std::min(b, 255));
        }
    }
    return image.save(QString::fromLocal8Bit(file), nullptr, 92) ? 0 : 1;
}

// The bounding box of the lit pixels: the picture on the black window. The corner where the status
// line stands does not count (its text is green, smoothed into other colours at its edges).
// The box of what is lit on a screenshot, the status line of a window at window aside.
int Box(const QImage& screen, QPoint window) {
    int left = screen.width(), top = screen.height(), right = -1, bottom = -1;
    const QRect status(window, QSize(screen.width() * 35 / 100, screen.height() * 4 / 100));
    for (int y = 0; y < screen.height(); ++y) {
        for (int x = 0; x < screen.width(); ++x) {
            if (status.contains(x, y))
                continue;
            const QColor c = screen.pixelColor(x, y);
            if (c.red() + c.green() + c.blue() < 90)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0) {
        std::printf("0 0 0 0\n");
        return 1;
    }
    std::printf("%d %d %d %d\n", left, top, right - left + 1, bottom - top + 1);
    return 0;
}

int MakeList(const char* folder, int n) {
    korvane::PictureList list;
    char name[32];
    for (int i = 0; i < n; ++i) {
        std::snprintf(name, sizeof name, "gone/%07d.jpg", i);
        list.Append(name);
    }
    list.SetUnshownCount(n);
    return korvane::WriteListFile(std::string(folder) + "/_random.dat", list).ok() ? 0 : 1;
}

// N empty files named as pictures, a thousand to a folder: a tree whose walk takes seconds.
int MakeTree(const char* folder, int n) {
    char name[64];
    for (int i = 0; i < n; ++i) {
        std::snprintf(name, sizeof name, "/t%04d", i / 1000);
        const std::string dir = folder + std::string(name);
        if (i % 1000 == 0 && ::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST)
            return 1;
        std::snprintf(name, sizeof name, "/%07d.jpg", i);
        const int fd = ::open((dir + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return 1;
        ::close(fd);
    }
    return 0;
}

// A PNG of width x height black pixels (RGB, or with alpha: zeros, so transparent; 8 or 16 bits a
// channel), compressed row by row as it is written: a file of a few hundred kilobytes that
// decodes to gigabytes' worth of rows.
bool WriteBlackPng(const std::string& path, std::uint32_t width, std::uint32_t height,
                   std::uint8_t bits, bool alpha) {
    std::ofstream out(path, std::ios::binary);
    const auto chunk = [&out](const char* type, const std::vector<std::uint8_t>& data) {
        std::vector<std::uint8_t> typed(type, type + 4);
        typed.insert(typed.end(), data.begin(), data.end());
        const auto length = static_cast<std::uint32_t>(data.size());
        const std::uint32_t crc = korvane::testing::Crc32(typed.data(), typed.size());
        const std::uint8_t head[4] = {
            static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
            static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
        const std::uint8_t tail[4] = {
            static_cast<std::uint8_t>(crc >> 24), static_cast<std::uint8_t>(crc >> 16),
            static_cast<std::uint8_t>(crc >> 8), static_cast<std::uint8_t>(crc)};
        out.write(reinterpret_cast<const char*>(head), 4);
        out.write(reinterpret_cast<const char*>(typed.data()),
                  static_cast<std::streamsize>(typed.size()));
        out.write(reinterpret_cast<const char*>(tail), 4);
    };
    out.write("\x89PNG\r\n\x1a\n", 8);
    const auto be = [](std::uint32_t v) {
        return std::vector<std::uint8_t>{
            static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    };
    std::vector<std::uint8_t> header = be(width);
    const std::vector<std::uint8_t> h = be(height);
    header.insert(header.end(), h.begin(), h.end());
    header.insert(header.end(), {bits, static_cast<std::uint8_t>(alpha ? 6 : 2), 0, 0, 0});
    chunk("IHDR", header);
    z_stream z{};
    if (deflateInit(&z, 6) != Z_OK)
        return false;
    const std::size_t channels = alpha ? 4 : 3;
    std::vector<std::uint8_t> row(1 + std::size_t{width} * channels * (bits / 8u), 0);  // filter 0
    std::vector<std::uint8_t> compressed(1 << 20);
    for (std::uint32_t y = 0; y <= height; ++y) {
        const bool last = y == height;
        z.next_in = last ? nullptr : row.data();
        z.avail_in = last ? 0 : static_cast<uInt>(row.size());
        do {
            z.next_out = compressed.data();
            z.avail_out = static_cast<uInt>(compressed.size());
            deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            const std::size_t made = compressed.size() - z.avail_out;
            if (made > 0)
                chunk("IDAT", {compressed.begin(), compressed.begin() + static_cast<long>(made)});
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    chunk("IEND", {});
    return static_cast<bool>(out);
}

int Hostile(const char* folder) {
    const std::string root = std::string(folder) + "/";
    std::vector<std::string> names = {"first.jpg"};
    if (Photo((root + "first.jpg").c_str(), "1200x800", 1) != 0)
        return 1;
    for (const auto& file : korvane::testing::HostileCorpus()) {
        std::ofstream(root + file.name, std::ios::binary)
            .write(reinterpret_cast<const char*>(file.bytes.data()),
                   static_cast<std::streamsize>(file.bytes.size()));
        names.push_back(file.name);
    }
    // 9000 x 9000 (81 megapixels) run-length coded in 118 bytes.
    std::vector<std::uint8_t> tga = korvane::testing::TargaHeader(9000, 9000);
    tga[2] = 10;
    for (int i = 0; i < 25; ++i)
        tga.insert(tga.end(), {0xFF, 40, 90, 160});
    std::ofstream(root + "big.tga", std::ios::binary)
        .write(reinterpret_cast<const char*>(tga.data()), static_cast<std::streamsize>(tga.size()));
    names.push_back("big.tga");
    QImage png(10000, 10000, QImage::Format_RGB32);
    png.fill(QColor(30, 60, 90));
    if (!png.save(QString::fromStdString(root + "big.png"), "PNG", 0))
        return 1;
    png = QImage();
    names.push_back("big.png");
    // 196 megapixels of zeros in a few hundred kilobytes each, within the pixel budget.
    for (const auto& [name, bits, alpha] :
         {std::tuple{"black.png", 8, false}, std::tuple{"clear.png", 8, true},
          std::tuple{"black16.png", 16, false}}) {
        if (!WriteBlackPng(root + name, 14000, 14000, static_cast<std::uint8_t>(bits), alpha))
            return 1;
        names.push_back(name);
    }
    // 196 megapixels of grey in a small LZW TIFF: 196 MB decoded, within the budget.
    {
        QImage grey(14000, 14000, QImage::Format_Grayscale8);
        grey.fill(90);
        QImageWriter writer(QString::fromStdString(root + "grey.tif"), "tiff");
        writer.setCompression(1);
        if (!writer.write(grey))
            return 1;
        names.push_back("grey.tif");
    }
    // 10 GB that begin like a JPEG and go on as a hole: a reader looking for its next marker
    // would read them all.
    if (std::ofstream(root + "marker.jpg", std::ios::binary).write("\xFF\xD8\xFF", 3).fail() ||
        ::truncate((root + "marker.jpg").c_str(), off_t{10} << 30) != 0) {
        return 1;
    }
    names.push_back("marker.jpg");
    if (Photo((root + "last.jpg").c_str(), "1200x800", 2) != 0)
        return 1;
    names.push_back("last.jpg");
    korvane::PictureList list;
    for (const std::string& name : names)
        list.Append(name);
    list.SetUnshownCount(static_cast<std::int32_t>(names.size()));
    return korvane::WriteListFile(root + "_random.dat", list).ok() ? 0 : 1;
}

}  // namespace

// The window a drag of a folder starts from, as a file manager's.
class DragSource final : public QRasterWindow {
  public:
    explicit DragSource(QString folder) : folder_(std::move(folder)) {
        setTitle(QStringLiteral("korvane-drag-source"));
        setGeometry(0, 0, 150, 90);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(QRect(QPoint(), size()), Qt::gray);
    }
    void mousePressEvent(QMouseEvent*) override {
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(folder_)});
        drag->setMimeData(data);
        drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction);
        QGuiApplication::quit();
    }

  private:
    QString folder_;
};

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
    if (argc == 5 && std::strcmp(argv[1], "--photo") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        return Photo(argv[2], argv[3], std::atoi(argv[4]));
    }
    if (argc == 3 && std::strcmp(argv[1], "--hostile") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        return Hostile(argv[2]);
    }
    if (argc == 4 && std::strcmp(argv[1], "--make-list") == 0)
        return MakeList(argv[2], std::atoi(argv[3]));
    if (argc == 4 && std::strcmp(argv[1], "--hostile-file") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        for (const auto& file : korvane::testing::HostileCorpus()) {
            if (file.name == argv[2]) {
                std::ofstream(argv[3], std::ios::binary)
                    .write(reinterpret_cast<const char*>(file.bytes.data()),
                           static_cast<std::streamsize>(file.bytes.size()));
                return 0;
            }
        }
        return 1;
    }
    if (argc == 4 && std::strcmp(argv[1], "--make-tree") == 0)
        return MakeTree(argv[2], std::atoi(argv[3]));
    if ((argc == 3 || argc == 5) && std::strcmp(argv[1], "--bbox") == 0) {
        QGuiApplication app(argc, argv);
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        screen.save(QString::fromLocal8Bit(argv[2]));
        return Box(screen, argc == 5 ? QPoint(std::atoi(argv[3]), std::atoi(argv[4])) : QPoint());
    }
    if (argc == 3 && std::strcmp(argv[1], "--drag-source") == 0) {
        QGuiApplication app(argc, argv);
        DragSource source(QString::fromLocal8Bit(argv[2]));
        source.show();
        return QGuiApplication::exec();
    }
    if ((argc == 3 || argc == 5) && std::strcmp(argv[1], "--bbox-of") == 0) {
        const QImage screen(QString::fromLocal8Bit(argv[2]));
        return Box(screen, argc == 5 ? QPoint(std::atoi(argv[3]), std::atoi(argv[4])) : QPoint());
    }
    std::fprintf(stderr,
                 "usage: screen_probe --make DIR | --check SHOT.png | --shot SHOT.png | "
                 "--photo FILE WxH SEED | --make-list DIR N | --make-tree DIR N | "
                 "--hostile DIR | --hostile-file NAME FILE | --bbox SHOT.png [X Y] | "
                 "--bbox-of SHOT.png [X Y] | --drag-source FOLDER\n");
    return 2;
}
