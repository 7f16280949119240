// The imaging component's two display paths as the viewer runs them, for a 1920 x 1080 client
// area, over a sequence of different pictures:
//   view mode 0: LoadBitmap, Resize to fit, ChangeColorDepth, Sharpen(30), GetPicture, FreeBitmap
//   view mode 1: LoadThumbnail to the client size, GetPicture, FreeBitmap
// and Sharpen(30) alone on a 1920 x 1080 picture, and a 1920 x 1080 JPEG without a colour profile
// beside the same with Adobe RGB's and Display P3's (the conversion to sRGB is the difference).
//
//   build/bench/imaging_bench --make DIR      writes the test pictures (photo-like JPEGs of 24 and
//                                             12 megapixels, a 3000 x 2000 PNG, a footer-less
//                                             Targa)
//   build/bench/imaging_bench DIR [benchmark flags]
//   build/bench/imaging_bench --peak FILE MODE   one picture in view mode MODE (0 or 1): its
//                                             outcome and the process's peak memory
// KORVANE_GRAPH=PATH loads another build of the module.
// bench/imaging_compare.sh runs both beside djpeg.

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <QColorSpace>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "imaging/gfl_ax.h"
#include "platform/module.h"

namespace korvane {
namespace {

using imaging::IGflAx;

constexpr int kClientW = 1920, kClientH = 1080;
constexpr int kPicturesPerKind = 3;
std::string g_folder;

// Smooth gradients, soft blobs, hard edges and grain: what a camera gives a JPEG encoder.
QImage PhotoLike(int w, int h, unsigned seed) {
    std::mt19937 rng(seed);
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int r = 90 + 80 * x / w + static_cast<int>(rng() % 29);
            const int g = 60 + 120 * y / h + static_cast<int>(rng() % 29);
            const int b = 120 + static_cast<int>(40 * std::sin((x + y) / 300.0)) +
                          static_cast<int>(rng() % 29);
            line[x] = qRgb(r, g, b);
        }
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 60; ++i) {
        painter.setBrush(QColor::fromHsv(static_cast<int>(rng() % 360),
                                         120 + static_cast<int>(rng() % 100),
                                         80 + static_cast<int>(rng() % 170), 180));
        painter.setPen(Qt::NoPen);
        const int s = w / 20 + static_cast<int>(rng() % static_cast<unsigned>(w / 6));
        painter.drawEllipse(static_cast<int>(rng() % static_cast<unsigned>(w)),
                            static_cast<int>(rng() % static_cast<unsigned>(h)), s, s);
    }
    return image;
}

void WriteTarga(const QImage& image, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    unsigned char head[18] = {};
    head[2] = 2;
    head[12] = static_cast<unsigned char>(image.width()),
    head[13] = static_cast<unsigned char>(image.width() >> 8);
    head[14] = static_cast<unsigned char>(image.height()),
    head[15] = static_cast<unsigned char>(image.height() >> 8);
    head[16] = 24;
    head[17] = 0x20;
    out.write(reinterpret_cast<char*>(head), 18);
    std::vector<char> row(static_cast<std::size_t>(image.width()) * 3);
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            row[static_cast<std::size_t>(x) * 3] = static_cast<char>(qBlue(line[x]));
            row[static_cast<std::size_t>(x) * 3 + 1] = static_cast<char>(qGreen(line[x]));
            row[static_cast<std::size_t>(x) * 3 + 2] = static_cast<char>(qRed(line[x]));
        }
        out.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
}

int MakePictures(const std::string& folder) {
    std::filesystem::create_directories(folder);
    for (int i = 0; i < kPicturesPerKind; ++i) {
        const auto n = std::to_string(i);
        PhotoLike(6000, 4000, 10 + static_cast<unsigned>(i))
            .save(QString::fromStdString(folder + "/jpeg24-" + n + ".jpg"), "JPG", 90);
        PhotoLike(4000, 3000, 20 + static_cast<unsigned>(i))
            .save(QString::fromStdString(folder + "/jpeg12-" + n + ".jpg"), "JPG", 90);
        PhotoLike(3000, 2000, 30 + static_cast<unsigned>(i))
            .save(QString::fromStdString(folder + "/png6-" + n + ".png"), "PNG");
        WriteTarga(PhotoLike(3000, 2000, 40 + static_cast<unsigned>(i)),
                   folder + "/tga6-" + n + ".tga");
    }
    // One fitted-size photo without a profile, with Adobe RGB's and with Display P3's: the
    // colour conversion's cost is the difference.
    QImage fitted = PhotoLike(kClientW, kClientH, 50);
    fitted.save(QString::fromStdString(folder + "/colour-0.jpg"), "JPG", 90);
    fitted.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
    fitted.save(QString::fromStdString(folder + "/colour-1.jpg"), "JPG", 90);
    fitted.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    fitted.save(QString::fromStdString(folder + "/colour-2.jpg"), "JPG", 90);
    return 0;
}

IGflAx& Component() {
    static std::unique_ptr<platform::Module> module;
    static std::unique_ptr<IGflAx> object;
    if (!object) {
        // KORVANE_GRAPH names another build of the module (an older one, to compare with).
        const char* other = std::getenv("KORVANE_GRAPH");
        std::string why;
        module = platform::LoadModule(other != nullptr ? other : KORVANE_GRAPH_MODULE, why);
        if (!module) {
            std::fprintf(stderr, "imaging_bench: %s\n", why.c_str());
            std::exit(1);
        }
        object.reset(
            reinterpret_cast<imaging::GflAxFactory>(module->Symbol(imaging::kGflAxFactory))());
    }
    return *object;
}

std::vector<std::string> Files(const std::string& kind) {
    std::vector<std::string> files;
    for (int i = 0; i < kPicturesPerKind; ++i) {
        const std::string ext = kind == "png6" ? ".png" : kind == "tga6" ? ".tga" : ".jpg";
        files.push_back(g_folder + "/" + kind + "-" + std::to_string(i) + ext);
    }
    return files;
}

const char* const kKinds[] = {"jpeg24", "jpeg12", "png6", "tga6"};

void BM_ViewMode0(benchmark::State& state) {
    const auto files = Files(kKinds[state.range(0)]);
    state.SetLabel(kKinds[state.range(0)]);
    IGflAx& gfl = Component();
    std::size_t k = 0;
    for (auto _ : state) {
        if (!gfl.LoadBitmap(files[k++ % files.size()]).ok())
            state.SkipWithError("load failed");
        // Fit by the width ratio first, as the viewer does.
        const double ratio = std::min(static_cast<double>(kClientW) / gfl.Width(),
                                      static_cast<double>(kClientH) / gfl.Height());
        if (ratio < 1)
            gfl.Resize(static_cast<int>(std::lround(gfl.Width() * ratio)),
                       static_cast<int>(std::lround(gfl.Height() * ratio)));
        if (gfl.BitmapType() != imaging::AX_TrueColors)
            gfl.ChangeColorDepth(imaging::Ax_ToTrueColors, imaging::AX_Adaptive,
                                 imaging::Ax_ToColors);
        gfl.Sharpen(30);
        QImage picture;
        gfl.GetPicture(picture);
        gfl.FreeBitmap();
        benchmark::DoNotOptimize(picture.constBits());
    }
}

void BM_ViewMode1(benchmark::State& state) {
    const auto files = Files(kKinds[state.range(0)]);
    state.SetLabel(kKinds[state.range(0)]);
    IGflAx& gfl = Component();
    std::size_t k = 0;
    for (auto _ : state) {
        if (!gfl.LoadThumbnail(files[k++ % files.size()], kClientW, kClientH).ok())
            state.SkipWithError("load failed");
        QImage picture;
        gfl.GetPicture(picture);
        gfl.FreeBitmap();
        benchmark::DoNotOptimize(picture.constBits());
    }
}

// A 1920 x 1080 JPEG decoded and handed over: without a profile (0), and brought from Adobe RGB
// (1) and Display P3 (2) to sRGB.
void BM_Colours1080p(benchmark::State& state) {
    const std::string file = g_folder + "/colour-" + std::to_string(state.range(0)) + ".jpg";
    const char* const labels[] = {"no profile", "Adobe RGB", "Display P3"};
    state.SetLabel(labels[state.range(0)]);
    IGflAx& gfl = Component();
    for (auto _ : state) {
        if (!gfl.LoadBitmap(file).ok())
            state.SkipWithError("load failed");
        QImage picture;
        gfl.GetPicture(picture);
        gfl.FreeBitmap();
        benchmark::DoNotOptimize(picture.constBits());
    }
}

void BM_Sharpen1080p(benchmark::State& state) {
    IGflAx& gfl = Component();
    const QImage photo = PhotoLike(kClientW, kClientH, 7);
    for (auto _ : state) {
        state.PauseTiming();
        gfl.SetPicture(photo.copy());
        state.ResumeTiming();
        gfl.Sharpen(30);
    }
}

BENCHMARK(BM_ViewMode0)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ViewMode1)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Sharpen1080p)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Colours1080p)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

// One picture shown once in a fresh process, as the viewer shows it in a view mode: what it came
// to and the process's peak memory (for bench/imaging_peaks.sh).
int PeakOf(const char* path, int viewMode) {
    IGflAx& gfl = Component();
    imaging::Result r =
        viewMode == 0 ? gfl.LoadBitmap(path) : gfl.LoadThumbnail(path, kClientW, kClientH);
    if (r.ok() && viewMode == 0) {
        const double ratio = std::min(static_cast<double>(kClientW) / gfl.Width(),
                                      static_cast<double>(kClientH) / gfl.Height());
        if (ratio < 1)
            r = gfl.Resize(static_cast<int>(std::lround(gfl.Width() * ratio)),
                           static_cast<int>(std::lround(gfl.Height() * ratio)));
    }
    if (r.ok())
        r = gfl.ChangeColorDepth(imaging::Ax_ToTrueColors, imaging::AX_Adaptive,
                                 imaging::Ax_ToColors);
    if (r.ok() && viewMode == 0)
        r = gfl.Sharpen(30);
    gfl.FreeBitmap();
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("%s view mode %d: %s, peak %ld MB\n", path, viewMode,
                r.ok() ? "shown" : r.description.c_str(), usage.ru_maxrss / 1024);
    return 0;
}

}  // namespace
}  // namespace korvane

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--make") == 0)
        return korvane::MakePictures(argv[2]);
    if (argc == 4 && std::strcmp(argv[1], "--peak") == 0)
        return korvane::PeakOf(argv[2], std::atoi(argv[3]));
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: imaging_bench --make DIR | imaging_bench --peak FILE MODE | "
                     "imaging_bench DIR [benchmark flags]\n");
        return 2;
    }
    korvane::g_folder = argv[1];
    argv[1] = argv[0];
    --argc;
    ++argv;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
