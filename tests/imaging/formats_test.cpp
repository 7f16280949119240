// WebP, AVIF, HEIC, JPEG XL and TIFF through the imaging module, and the colours of pictures that
// carry a profile. The pictures are made here, by Debian's encoders or by Qt's and libheif's own.
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <lcms2.h>
#include <libheif/heif.h>

#include <QColorSpace>
#include <QImage>
#include <QPainter>
#include <QTransform>
#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "support/component.h"
#include "support/temp_folder.h"

namespace korvane::imaging {
namespace {

// Four quarters, each its own colour: red, green / blue, white (top left first). Which quarter
// lands where tells any turn or mirror.
const QColor kQuarters[4] = {QColor(220, 30, 30), QColor(30, 200, 40), QColor(30, 40, 210),
                             QColor(250, 250, 250)};

QImage Quarters(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, kQuarters[(y >= height / 2) * 2 + (x >= width / 2)]);
    }
    return image;
}

// The colour near the middle of each quarter, top left, top right, bottom left, bottom right.
std::vector<QColor> QuarterColours(const QImage& image) {
    const int w = image.width(), h = image.height();
    return {image.pixelColor(w / 4, h / 4), image.pixelColor(3 * w / 4, h / 4),
            image.pixelColor(w / 4, 3 * h / 4), image.pixelColor(3 * w / 4, 3 * h / 4)};
}

bool Near(const QColor& a, const QColor& b, int tolerance) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

std::string Describe(const QColor& c) {
    return std::to_string(c.red()) + "," + std::to_string(c.green()) + "," +
           std::to_string(c.blue());
}

// The four quarters of picture, each within tolerance of its colour (what shows any turn or
// mirror, and any colour fault). what names the picture in a failure.
void ExpectQuarters(const QImage& picture, int tolerance, const std::string& what) {
    const std::vector<QColor> colours = QuarterColours(picture);
    for (std::size_t q = 0; q < 4; ++q) {
        EXPECT_TRUE(Near(colours[q], kQuarters[q], tolerance))
            << what << " quarter " << q << ": " << Describe(colours[q]);
    }
}

int Shell(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str());
}

QImage Shown(testing::TestComponent& gfl, const std::string& path, std::string* why = nullptr) {
    const Result r = gfl->LoadBitmap(path);
    if (why != nullptr)
        *why = r.description;
    QImage picture;
    if (!r.ok() || !gfl->GetPicture(picture).ok())
        return {};
    return picture;
}

// The libraries the process has mapped whose names hold one of names.
std::vector<std::string> Mapped(std::initializer_list<const char*> names) {
    std::ifstream maps("/proc/self/maps");
    std::vector<std::string> found;
    for (std::string line; std::getline(maps, line);) {
        for (const char* name : names) {
            if (line.find(name) != std::string::npos &&
                std::find(found.begin(), found.end(), name) == found.end()) {
                found.emplace_back(name);
            }
        }
    }
    return found;
}

// The further formats' library, and the Qt plug-ins of formats other than the file's own, are
// loaded only once a picture needs them: JPEG, PNG, GIF and BMP pictures leave them all out.
// (Run on its own, as ctest runs each test: another test of this process may have loaded them.)
TEST(MoreFormats, LoadedOnlyOnceAPictureNeedsThem) {
    const auto further = {"KorvaneFormats", "libqtiff", "libqwebp", "libqicns",
                          "libqtga",        "libqico",  "libqwbmp", "libqmng"};
    if (!Mapped(further).empty())
        GTEST_SKIP() << "another test of this process loaded them";
    testing::TempFolder temp;
    const std::string f = temp.Folder();
    {
        // Made by ImageMagick from raw pixels: Qt's own writers would load the plug-ins here.
        const QImage quarters = Quarters(96, 64).convertToFormat(QImage::Format_RGB888);
        std::ofstream ppm(f + "s.ppm", std::ios::binary);
        ppm << "P6 96 64 255\n";
        for (int y = 0; y < 64; ++y)
            ppm.write(reinterpret_cast<const char*>(quarters.constScanLine(y)), 96 * 3);
    }
    testing::TestComponent gfl;
    for (const char* name : {"a.jpg", "a.png", "a.gif", "a.bmp"}) {
        const std::string path = f + name;
        const char* kind = std::strcmp(name, "a.bmp") == 0 ? "BMP3:" : "";  // no colour space
        ASSERT_EQ(Shell("convert " + f + "s.ppm -strip -quality 95 " + kind + path), 0) << name;
        std::string why;
        ExpectQuarters(Shown(gfl, path, &why), 40, name + (": " + why));
    }
    EXPECT_EQ(Mapped(further), std::vector<std::string>{});
    const std::string webp = f + "a.webp";
    ASSERT_EQ(Shell("cwebp -q 95 " + f + "a.png -o " + webp), 0);
    ExpectQuarters(Shown(gfl, webp), 12, "a.webp");
    EXPECT_EQ(Mapped(further), std::vector<std::string>{"KorvaneFormats"});
}

// Each format as its encoder makes it from the same PNG, decoded to the same quarters.
TEST(MoreFormats, EachFormatDecodesToItsPixels) {
    testing::TempFolder temp;
    const std::string png = temp.Folder() + "source.png";
    ASSERT_TRUE(Quarters(96, 64).save(QString::fromStdString(png)));
    struct Row {
        const char* name;
        std::string command;  // makes the file from the PNG; empty: Qt writes it
        int tolerance;
    };
    const std::string f = temp.Folder();
    const Row rows[] = {
        {"a.webp", "cwebp -q 95 " + png + " -o " + f + "a.webp", 12},
        {"lossless.webp", "cwebp -lossless " + png + " -o " + f + "lossless.webp", 0},
        {"a.heic", "heif-enc -q 95 " + png + " -o " + f + "a.heic", 16},
        {"a.avif", "avifenc -s 10 --min 0 --max 10 " + png + " " + f + "a.avif", 16},
        {"deep.avif", "avifenc -s 10 -d 10 --min 0 --max 10 " + png + " " + f + "deep.avif", 16},
        {"a.jxl", "cjxl -d 1 " + png + " " + f + "a.jxl", 16},
        {"lossless.jxl", "cjxl -d 0 " + png + " " + f + "lossless.jxl", 0},
        {"a.tif", "", 0},
    };
    testing::TestComponent gfl;
    for (const Row& row : rows) {
        const std::string path = f + row.name;
        if (row.command.empty()) {
            ASSERT_TRUE(Quarters(96, 64).save(QString::fromStdString(path), "TIFF"));
        } else {
            ASSERT_EQ(Shell(row.command), 0) << row.command;
        }
        std::string why;
        const QImage picture = Shown(gfl, path, &why);
        ASSERT_FALSE(picture.isNull()) << row.name << ": " << why;
        EXPECT_EQ(picture.size(), QSize(96, 64)) << row.name;
        ExpectQuarters(picture, row.tolerance, row.name);
        // Reduced as it is fitted, as the view does it.
        ASSERT_TRUE(gfl->LoadThumbnail(path, 48, 48).ok()) << row.name;
        EXPECT_EQ(QSize(gfl->Width(), gfl->Height()), QSize(48, 32)) << row.name;
    }
}

// Alpha is kept for the view to compose on black; an animation shows its first frame.
TEST(MoreFormats, AlphaAndAnimations) {
    testing::TempFolder temp;
    const std::string f = temp.Folder();
    QImage clear(32, 32, QImage::Format_ARGB32);
    clear.fill(QColor(255, 0, 0, 0));
    clear.setPixelColor(0, 0, QColor(0, 0, 255, 255));
    ASSERT_TRUE(clear.save(QString::fromStdString(f + "alpha.png")));
    ASSERT_EQ(Shell("cwebp -lossless -exact " + f + "alpha.png -o " + f + "alpha.webp"), 0);
    ASSERT_EQ(Shell("heif-enc -L " + f + "alpha.png -o " + f + "alpha.heic"), 0);
    ASSERT_EQ(Shell("avifenc -l " + f + "alpha.png " + f + "alpha.avif"), 0);
    testing::TestComponent gfl;
    for (const char* name : {"alpha.webp", "alpha.heic", "alpha.avif"}) {
        const QImage picture = Shown(gfl, f + name);
        ASSERT_FALSE(picture.isNull()) << name;
        EXPECT_TRUE(picture.hasAlphaChannel()) << name;
        EXPECT_EQ(picture.pixelColor(20, 20).alpha(), 0) << name;
        EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 255) << name;
    }
    // Two frames, green then red: the first is shown.
    QImage green(16, 16, QImage::Format_RGB32), red(16, 16, QImage::Format_RGB32);
    green.fill(QColor(0, 255, 0));
    red.fill(QColor(255, 0, 0));
    ASSERT_TRUE(green.save(QString::fromStdString(f + "g.png")));
    ASSERT_TRUE(red.save(QString::fromStdString(f + "r.png")));
    ASSERT_EQ(Shell("img2webp -lossless " + f + "g.png " + f + "r.png -o " + f + "anim.webp"), 0);
    ASSERT_EQ(Shell("avifenc -l " + f + "g.png " + f + "r.png " + f + "anim.avif"), 0);
    for (const char* name : {"anim.webp", "anim.avif"}) {
        const QImage first = Shown(gfl, f + name);
        ASSERT_FALSE(first.isNull()) << name;
        EXPECT_TRUE(Near(first.pixelColor(8, 8), QColor(0, 255, 0), 0))
            << name << ": " << Describe(first.pixelColor(8, 8));
    }
}

// EXIF, little-endian, one entry: orientation 6 (a quarter turn clockwise to show).
const unsigned char kTurnedExif[] = {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3,
                                     0,   1,   0,  0, 0, 6, 0, 0, 0, 0, 0,    0,    0};

// A phone's HEIC at path: stored as 64 x 96, to be shown turned a quarter clockwise as 96 x 64
// quarters, by the turn in its irot box and by an EXIF orientation describing the same turn.
void WriteTurnedHeic(const std::string& path) {
    const QImage stored = Quarters(96, 64).transformed(QTransform().rotate(-90));
    heif_context* context = heif_context_alloc();
    heif_image* image = nullptr;
    ASSERT_EQ(heif_image_create(stored.width(), stored.height(), heif_colorspace_RGB,
                                heif_chroma_interleaved_RGB, &image)
                  .code,
              heif_error_Ok);
    heif_image_add_plane(image, heif_channel_interleaved, stored.width(), stored.height(), 8);
    int stride = 0;
    std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < stored.height(); ++y) {
        for (int x = 0; x < stored.width(); ++x) {
            const QColor c = stored.pixelColor(x, y);
            std::uint8_t* p = plane + y * stride + 3 * x;
            p[0] = static_cast<std::uint8_t>(c.red());
            p[1] = static_cast<std::uint8_t>(c.green());
            p[2] = static_cast<std::uint8_t>(c.blue());
        }
    }
    heif_encoder* encoder = nullptr;
    ASSERT_EQ(heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code,
              heif_error_Ok);
    heif_encoder_set_lossy_quality(encoder, 95);
    heif_encoding_options* options = heif_encoding_options_alloc();
    options->image_orientation = heif_orientation_rotate_90_cw;
    heif_image_handle* handle = nullptr;
    ASSERT_EQ(heif_context_encode_image(context, image, encoder, options, &handle).code,
              heif_error_Ok);
    heif_context_add_exif_metadata(context, handle, kTurnedExif, sizeof kTurnedExif);
    ASSERT_EQ(heif_context_write_to_file(context, path.c_str()).code, heif_error_Ok);
    heif_image_handle_release(handle);
    heif_encoding_options_free(options);
    heif_encoder_release(encoder);
    heif_image_release(image);
    heif_context_free(context);
}

// Each format's own ways of turning a picture, applied once and in their order, show the 96 x 64
// quarters the right way up: an AVIF's crop, turn and mirror (its clap, irot and imir boxes), a
// HEIC's irot box beside an EXIF orientation saying the same (turned twice it would be upside
// down), a WebP's EXIF orientation.
TEST(MoreFormats, EachFormatIsShownTheRightWayUp) {
    testing::TempFolder temp;
    const std::string f = temp.Folder();
    const QImage shown = Quarters(96, 64);
    // Stored so that the file's turn (a quarter anticlockwise for AVIF's irot 1, clockwise for
    // EXIF's 6) and mirror make the quarters; framed with 16 rows and columns more all round,
    // which the clean aperture crops away.
    const QImage turned = shown.transformed(QTransform().rotate(90));
    const QImage mirrored = shown.mirrored(true, false).transformed(QTransform().rotate(90));
    QImage framed(64 + 32, 96 + 32, QImage::Format_RGB32);
    framed.fill(Qt::black);
    {
        QPainter painter(&framed);
        painter.drawImage(16, 16, turned);
    }
    ASSERT_TRUE(turned.save(QString::fromStdString(f + "turned.png")));
    ASSERT_TRUE(mirrored.save(QString::fromStdString(f + "mirrored.png")));
    ASSERT_TRUE(framed.save(QString::fromStdString(f + "framed.png")));
    ASSERT_TRUE(
        shown.transformed(QTransform().rotate(-90)).save(QString::fromStdString(f + "stored.png")));
    std::ofstream(f + "exif.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(kTurnedExif), sizeof kTurnedExif);
    const std::string lossless = "avifenc -l --irot 1 ";
    ASSERT_EQ(Shell(lossless + f + "turned.png " + f + "turned.avif"), 0);
    ASSERT_EQ(Shell(lossless + "--imir 1 " + f + "mirrored.png " + f + "mirrored.avif"), 0);
    ASSERT_EQ(Shell(lossless + "--crop 16,16,64,96 " + f + "framed.png " + f + "framed.avif"), 0);
    WriteTurnedHeic(f + "turned.heic");
    ASSERT_EQ(Shell("cwebp -lossless " + f + "stored.png -o " + f + "plain.webp"), 0);
    ASSERT_EQ(
        Shell("webpmux -set exif " + f + "exif.bin " + f + "plain.webp -o " + f + "turned.webp"),
        0);

    struct Row {
        const char* name;
        int tolerance;  // lossy HEVC, lossless AVIF and WebP (AVIF's colour conversion rounds)
    };
    testing::TestComponent gfl;
    for (const Row& row : {Row{"turned.avif", 16}, Row{"mirrored.avif", 16}, Row{"framed.avif", 16},
                           Row{"turned.heic", 16}, Row{"turned.webp", 0}}) {
        std::string why;
        const QImage picture = Shown(gfl, f + row.name, &why);
        ASSERT_FALSE(picture.isNull()) << row.name << ": " << why;
        EXPECT_EQ(picture.size(), QSize(96, 64)) << row.name;
        ExpectQuarters(picture, row.tolerance, row.name);
    }
}

// HEVC is decoded on worker threads by the module's own libde265 decoder: the pixels are those
// libheif's own decoder gives (heif-convert, another process), for a size that is no multiple of
// the coding blocks (the frame is cropped), for 10-bit samples, and for a frame large enough to be
// decoded on worker threads.
TEST(MoreFormats, HeicPixelsAreLibheifsOwn) {
    testing::TempFolder temp;
    const std::string f = temp.Folder();
    struct Row {
        const char* name;
        QImage::Format format;
        int tolerance;
        QSize size;
        bool grain;  // fine detail: coded in more than half a megabyte, decoded on worker threads
    };
    testing::TestComponent gfl;
    for (const Row& row : {Row{"odd", QImage::Format_RGB32, 0, QSize(100, 75), false},
                           Row{"deep", QImage::Format_RGBX64, 1, QSize(100, 75), false},
                           Row{"large", QImage::Format_RGB32, 0, QSize(1203, 901), true}}) {
        const int w = row.size.width(), h = row.size.height();
        QImage source = Quarters(w, h).convertToFormat(row.format);
        std::mt19937 grain(7);
        for (int y = 0; y < h; ++y) {  // a gradient: every sample value matters
            for (int x = 0; x < w; ++x) {
                const QColor c = source.pixelColor(x, y);
                const int g = row.grain ? static_cast<int>(grain() % 64) : 0;
                source.setPixelColor(x, y,
                                     QColor((c.red() + 2 * x + g) % 256, (c.green() + y) % 256,
                                            (c.blue() + g) % 256));
            }
        }
        const std::string png = f + row.name + ".png", heic = f + row.name + ".heic";
        const std::string theirs = f + row.name + "-libheif.png";
        ASSERT_TRUE(source.save(QString::fromStdString(png)));
        ASSERT_EQ(Shell("heif-enc -q 90 " + png + " -o " + heic), 0);
        if (row.grain) {
            ASSERT_GT(std::filesystem::file_size(heic), 512u * 1024) << "not a threaded decode";
        }
        ASSERT_EQ(Shell("heif-convert " + heic + " " + theirs), 0);
        const QImage reference =
            QImage(QString::fromStdString(theirs)).convertToFormat(QImage::Format_RGB32);
        const QImage ours = Shown(gfl, heic).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(ours.size(), row.size) << row.name;
        ASSERT_EQ(reference.size(), row.size) << row.name;
        int worst = 0;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const QColor a = ours.pixelColor(x, y), b = reference.pixelColor(x, y);
                worst = std::max({worst, std::abs(a.red() - b.red()),
                                  std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
            }
        }
        EXPECT_LE(worst, row.tolerance) << row.name;
    }
}

// Damaged files of every new format fail with the reason, never crash; absurd sizes fail from
// the header before anything large is allocated.
TEST(MoreFormats, DamagedAndAbsurdFilesFailCleanly) {
    testing::TempFolder temp;
    const std::string f = temp.Folder();
    const std::string png = f + "source.png";
    ASSERT_TRUE(Quarters(64, 64).save(QString::fromStdString(png)));
    ASSERT_EQ(Shell("cwebp -q 80 " + png + " -o " + f + "a.webp"), 0);
    ASSERT_EQ(Shell("heif-enc -q 80 " + png + " -o " + f + "a.heic"), 0);
    ASSERT_EQ(Shell("avifenc -s 10 " + png + " " + f + "a.avif"), 0);
    ASSERT_EQ(Shell("cjxl -d 1 " + png + " " + f + "a.jxl"), 0);
    testing::TestComponent gfl;
    for (const char* name : {"a.webp", "a.heic", "a.avif", "a.jxl"}) {
        std::ifstream in(f + name, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        for (const std::size_t keep : {std::size_t{16}, bytes.size() / 2, bytes.size() - 8}) {
            const std::string cut = f + "cut-" + std::to_string(keep) + "-" + name;
            std::ofstream(cut, std::ios::binary).write(bytes.data(), static_cast<long>(keep));
            const Result r = gfl->LoadBitmap(cut);
            QImage picture;
            if (r.ok())
                gfl->GetPicture(picture);  // some decoders show what they have: never a crash
            else
                EXPECT_EQ(r.description.rfind("Cannot load cut-", 0), 0u) << r.description;
        }
    }
    // A WebP header claiming 16383 x 16383 (268 megapixels): refused from the header.
    std::string webp("RIFF\x19\0\0\0WEBPVP8L\x0d\0\0\0\x2f", 21);
    const std::uint32_t bits = 16382u | 16382u << 14;
    for (int i = 0; i < 4; ++i)
        webp.push_back(static_cast<char>(bits >> (8 * i)));
    webp.append(8, '\0');
    std::ofstream(f + "huge.webp", std::ios::binary)
        .write(webp.data(), static_cast<long>(webp.size()));
    const Result huge = gfl->LoadBitmap(f + "huge.webp");
    EXPECT_EQ(huge.description, "Cannot load huge.webp: the picture is too large");
}

// The profile's colours, brought to sRGB as LittleCMS's own transicc brings them (within 2
// levels); a picture without a profile is left exactly as it was.
TEST(ColourManagement, ProfilesAreConvertedLikeTransicc) {
    testing::TempFolder temp;
    const std::string f = temp.Folder();
    QImage patches(64, 16, QImage::Format_RGB32);
    const QColor colours[4] = {QColor(200, 40, 40), QColor(40, 180, 60), QColor(30, 60, 200),
                               QColor(128, 128, 128)};
    for (int x = 0; x < 64; ++x) {
        for (int y = 0; y < 16; ++y)
            patches.setPixelColor(x, y, colours[x / 16]);
    }
    struct Row {
        const char* name;
        const char* format;
        QColorSpace::NamedColorSpace space;
    };
    testing::TestComponent gfl;
    for (const Row& row : {Row{"adobe.jpg", "JPEG", QColorSpace::AdobeRgb},
                           Row{"p3.png", "PNG", QColorSpace::DisplayP3}}) {
        // The same pixels without and with the profile.
        const std::string plain = f + "plain-" + row.name, tagged = f + row.name;
        ASSERT_TRUE(patches.save(QString::fromStdString(plain), row.format, 100));
        QImage withProfile = patches;
        withProfile.setColorSpace(QColorSpace(row.space));
        ASSERT_TRUE(withProfile.save(QString::fromStdString(tagged), row.format, 100));
        const std::string icc = f + row.name + std::string(".icc");
        const QByteArray profile = QColorSpace(row.space).iccProfile();
        std::ofstream(icc, std::ios::binary).write(profile.constData(), profile.size());

        const QImage stored = Shown(gfl, plain);
        const QImage shown = Shown(gfl, tagged);
        ASSERT_FALSE(stored.isNull());
        ASSERT_FALSE(shown.isNull());
        std::string input;
        for (int i = 0; i < 4; ++i) {
            const QColor c = stored.pixelColor(i * 16 + 8, 8);
            input += Describe(c) + "\n";
        }
        for (char& ch : input)
            ch = ch == ',' ? ' ' : ch;
        const std::string in = f + "in.txt", out = f + "out.txt";
        std::ofstream(in) << input;
        ASSERT_EQ(std::system(("transicc -i " + icc + " -o '*sRGB' -t0 -n < " + in + " > " + out +
                               " 2>/dev/null")
                                  .c_str()),
                  0);
        std::ifstream results(out);
        for (int i = 0; i < 4; ++i) {
            double r = 0, g = 0, b = 0;
            ASSERT_TRUE(results >> r >> g >> b) << row.name;
            const QColor want(std::clamp(static_cast<int>(std::lround(r)), 0, 255),
                              std::clamp(static_cast<int>(std::lround(g)), 0, 255),
                              std::clamp(static_cast<int>(std::lround(b)), 0, 255));
            const QColor got = shown.pixelColor(i * 16 + 8, 8);
            EXPECT_TRUE(Near(got, want, 2)) << row.name << " patch " << i << ": " << Describe(got)
                                            << ", transicc " << Describe(want);
        }
        EXPECT_FALSE(Near(shown.pixelColor(8, 8), stored.pixelColor(8, 8), 4))
            << row.name << ": the wide-gamut red is not shown as its sRGB numbers";
        if (row.format == std::string("PNG")) {
            // With an alpha channel, and reduced (so premultiplied on the way): the same colours.
            const std::string alpha = f + "alpha-" + row.name;
            ASSERT_TRUE(withProfile.convertToFormat(QImage::Format_ARGB32)
                            .save(QString::fromStdString(alpha), row.format));
            ASSERT_TRUE(gfl->LoadThumbnail(alpha, 32, 8).ok());
            QImage reduced;
            ASSERT_TRUE(gfl->GetPicture(reduced).ok());
            ASSERT_EQ(reduced.size(), QSize(32, 8));
            for (int i = 0; i < 4; ++i) {
                EXPECT_TRUE(
                    Near(reduced.pixelColor(i * 8 + 4, 4), shown.pixelColor(i * 16 + 8, 8), 2))
                    << "alpha patch " << i << ": " << Describe(reduced.pixelColor(i * 8 + 4, 4));
            }
        }
    }
    // Without a profile, and with an sRGB one: the numbers in the file, untouched.
    const std::string plain = f + "none.png", srgb = f + "srgb.png";
    ASSERT_TRUE(patches.save(QString::fromStdString(plain)));
    QImage tagged = patches;
    tagged.setColorSpace(QColorSpace(QColorSpace::SRgb));
    ASSERT_TRUE(tagged.save(QString::fromStdString(srgb)));
    for (const std::string& path : {plain, srgb}) {
        const QImage shown = Shown(gfl, path).convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), patches.size());
        for (int y = 0; y < shown.height(); ++y) {
            ASSERT_EQ(std::memcmp(shown.constScanLine(y), patches.constScanLine(y),
                                  static_cast<std::size_t>(shown.width()) * 4),
                      0)
                << path << " row " << y << ": " << Describe(shown.pixelColor(8, y)) << " for "
                << Describe(patches.pixelColor(8, y));
        }
    }
}

// A JPEG written by libjpeg itself: components 1 (grey) or 4 (CMYK, with Adobe's marker when
// adobe; the samples are written as given), quality 100 without subsampling, so that flat 8 x 8
// blocks decode to the values written. icc, when not empty, is embedded.
void WriteJpeg(const std::string& path, int width, int height, int components,
               const std::vector<unsigned char>& samples, bool adobe, const std::string& icc) {
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    jpeg_compress_struct encoder{};
    jpeg_error_mgr errors{};
    encoder.err = jpeg_std_error(&errors);
    jpeg_create_compress(&encoder);
    jpeg_stdio_dest(&encoder, file);
    encoder.image_width = static_cast<JDIMENSION>(width);
    encoder.image_height = static_cast<JDIMENSION>(height);
    encoder.input_components = components;
    encoder.in_color_space = components == 4 ? JCS_CMYK : JCS_GRAYSCALE;
    jpeg_set_defaults(&encoder);
    jpeg_set_quality(&encoder, 100, TRUE);
    encoder.write_Adobe_marker = adobe ? TRUE : FALSE;
    jpeg_start_compress(&encoder, TRUE);
    if (!icc.empty()) {
        jpeg_write_icc_profile(&encoder, reinterpret_cast<const JOCTET*>(icc.data()),
                               static_cast<unsigned>(icc.size()));
    }
    while (encoder.next_scanline < encoder.image_height) {
        auto* row = const_cast<JSAMPLE*>(samples.data() + std::size_t{encoder.next_scanline} *
                                                              static_cast<std::size_t>(width) *
                                                              static_cast<std::size_t>(components));
        jpeg_write_scanlines(&encoder, &row, 1);
    }
    jpeg_finish_compress(&encoder);
    jpeg_destroy_compress(&encoder);
    std::fclose(file);
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// transicc's colours (sRGB, perceptual, 0 to 255) for the inputs, one line each, through the
// profile at icc.
std::vector<QColor> Transicc(const std::string& folder, const std::string& icc,
                             const std::vector<std::string>& inputs) {
    std::string text;
    for (const std::string& input : inputs)
        text += input + "\n";
    std::ofstream(folder + "in.txt") << text;
    const std::string command = "transicc -i " + icc + " -o '*sRGB' -t0 -n < " + folder +
                                "in.txt > " + folder + "out.txt 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream results(folder + "out.txt");
    std::vector<QColor> colours;
    double r = 0, g = 0, b = 0;
    const auto level = [](double v) {
        return std::clamp(static_cast<int>(std::lround(v)), 0, 255);
    };
    while (results >> r >> g >> b)
        colours.emplace_back(level(r), level(g), level(b));
    EXPECT_EQ(colours.size(), inputs.size()) << command;
    return colours;
}

// CMYK JPEGs (print work, scanners) show: through their CMYK profile as transicc converts it, and
// without one by the usual rule, Adobe's inverted samples and plain ones alike; shown whole or
// reduced. A grey JPEG's grey profile is honoured.
TEST(ColourManagement, CmykAndGreyJpegsShowInTheirColours) {
    testing::TempFolder temp;
    const std::string f = temp.Folder();
    // Patches of 16 x 16, side by side: ink of C, M, Y, K from 0 (none) to 255 (full).
    const std::vector<std::array<int, 4>> inks = {{0, 0, 0, 0},     {0, 255, 255, 0},
                                                  {255, 0, 255, 0}, {0, 0, 0, 255},
                                                  {128, 0, 0, 0},   {40, 90, 10, 60}};
    // The usual rule: what the ink and the black leave of white.
    const auto rule = [](const std::array<int, 4>& ink) {
        const auto left = [&](std::size_t c) { return (255 - ink[c]) * (255 - ink[3]) / 255.0; };
        return QColor(static_cast<int>(std::lround(left(0))),
                      static_cast<int>(std::lround(left(1))),
                      static_cast<int>(std::lround(left(2))));
    };
    const int w = 16 * static_cast<int>(inks.size()), h = 16;
    const auto samples = [&](bool inverted) {
        std::vector<unsigned char> bytes(static_cast<std::size_t>(w) * h * 4);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                for (int c = 0; c < 4; ++c) {
                    const int ink =
                        inks[static_cast<std::size_t>(x / 16)][static_cast<std::size_t>(c)];
                    bytes[static_cast<std::size_t>((y * w + x) * 4 + c)] =
                        static_cast<unsigned char>(inverted ? 255 - ink : ink);
                }
            }
        }
        return bytes;
    };
    const std::string cmykProfile = "/usr/share/color/icc/ghostscript/default_cmyk.icc";
    ASSERT_TRUE(std::filesystem::exists(cmykProfile)) << "libgs-common's profiles are missing";
    std::vector<std::string> percents;
    for (const auto& ink : inks) {
        std::string line;
        for (int c : ink)
            line += std::to_string(c * 100.0 / 255.0) + " ";
        percents.push_back(line);
    }
    const std::vector<QColor> profiled = Transicc(f, cmykProfile, percents);
    ASSERT_EQ(profiled.size(), inks.size());
    struct Row {
        const char* name;
        bool adobe;  // Adobe's marker, and its inverted samples
        bool profile;
    };
    testing::TestComponent gfl;
    for (const Row& row : {Row{"adobe.jpg", true, false}, Row{"plain.jpg", false, false},
                           Row{"adobe-swop.jpg", true, true}, Row{"plain-swop.jpg", false, true}}) {
        const std::string path = f + row.name;
        WriteJpeg(path, w, h, 4, samples(row.adobe), row.adobe,
                  row.profile ? ReadAll(cmykProfile) : std::string());
        std::string why;
        const QImage whole = Shown(gfl, path, &why);
        ASSERT_FALSE(whole.isNull()) << row.name << ": " << why;
        ASSERT_TRUE(gfl->LoadThumbnail(path, w / 2, h / 2).ok()) << row.name;
        QImage reduced;
        ASSERT_TRUE(gfl->GetPicture(reduced).ok()) << row.name;
        ASSERT_EQ(reduced.size(), QSize(w / 2, h / 2)) << row.name;
        for (std::size_t i = 0; i < inks.size(); ++i) {
            const int x = static_cast<int>(i) * 16 + 8;
            const QColor want = row.profile ? profiled[i] : rule(inks[i]);
            EXPECT_TRUE(Near(whole.pixelColor(x, 8), want, 3))
                << row.name << " patch " << i << ": " << Describe(whole.pixelColor(x, 8))
                << ", expected " << Describe(want);
            EXPECT_TRUE(Near(reduced.pixelColor(x / 2, 4), want, 3))
                << row.name << " reduced, patch " << i << ": "
                << Describe(reduced.pixelColor(x / 2, 4)) << ", expected " << Describe(want);
            EXPECT_EQ(whole.pixelColor(x, 8).alpha(), 255) << row.name;
        }
    }

    // Grey through a grey profile of gamma 3 (darker mid-tones than sRGB's).
    cmsToneCurve* curve = cmsBuildGamma(nullptr, 3.0);
    cmsHPROFILE grey = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsUInt32Number bytes = 0;
    ASSERT_TRUE(cmsSaveProfileToMem(grey, nullptr, &bytes));
    std::string icc(bytes, '\0');
    ASSERT_TRUE(cmsSaveProfileToMem(grey, icc.data(), &bytes));
    cmsCloseProfile(grey);
    cmsFreeToneCurve(curve);
    std::ofstream(f + "grey.icc", std::ios::binary)
        .write(icc.data(), static_cast<long>(icc.size()));
    const std::vector<int> greys = {0, 60, 148, 200, 255};
    std::vector<unsigned char> pixels;
    std::vector<std::string> values;
    for (int y = 0; y < 16; ++y) {
        for (int v : greys)
            pixels.insert(pixels.end(), 16, static_cast<unsigned char>(v));
    }
    for (int v : greys)
        values.push_back(std::to_string(v));
    const std::vector<QColor> wanted = Transicc(f, f + "grey.icc", values);
    ASSERT_EQ(wanted.size(), greys.size());
    WriteJpeg(f + "grey.jpg", 16 * static_cast<int>(greys.size()), 16, 1, pixels, false, icc);
    const QImage shown = Shown(gfl, f + "grey.jpg");
    ASSERT_FALSE(shown.isNull());
    for (std::size_t i = 0; i < greys.size(); ++i) {
        const QColor got = shown.pixelColor(static_cast<int>(i) * 16 + 8, 8);
        EXPECT_TRUE(Near(got, wanted[i], 2))
            << "grey " << greys[i] << ": " << Describe(got) << ", transicc " << Describe(wanted[i]);
    }
    EXPECT_FALSE(Near(shown.pixelColor(2 * 16 + 8, 8), QColor(148, 148, 148), 4))
        << "the grey profile was not applied";
}

// Nothing of one picture stays with the next: a profile, a turn or a frame of the last one. Every
// picture of a folder of tagged and untagged pictures of every format, loaded one after another
// in both directions, is what it is when it is loaded first.
TEST(ColourManagement, NothingCarriesOverFromOnePictureToTheNext) {
    testing::TempFolder temp;
    const std::string f = temp.Folder();
    const QImage source = Quarters(64, 48);
    QImage p3 = source;
    p3.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    ASSERT_TRUE(p3.save(QString::fromStdString(f + "p3.png")));
    ASSERT_TRUE(source.save(QString::fromStdString(f + "plain.png")));
    ASSERT_TRUE(source.save(QString::fromStdString(f + "plain.jpg"), "JPEG", 95));
    QImage adobe = source;
    adobe.setColorSpace(QColorSpace(QColorSpace::AdobeRgb));
    ASSERT_TRUE(adobe.save(QString::fromStdString(f + "adobe.jpg"), "JPEG", 95));
    const QByteArray exif(
        "\x49\x49\x2a\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0\x06\0\0\0\0\0\0\0", 26);
    std::ofstream(f + "exif.bin", std::ios::binary).write(exif.constData(), exif.size());
    const std::vector<std::string> commands = {
        "cwebp -quiet -metadata icc -q 95 " + f + "p3.png -o " + f + "p3.webp",
        "cwebp -quiet -q 95 " + f + "plain.png -o " + f + "turned-src.webp",
        "webpmux -set exif " + f + "exif.bin " + f + "turned-src.webp -o " + f + "turned.webp",
        "img2webp -lossless " + f + "plain.png " + f + "p3.png -o " + f + "anim.webp",
        "cwebp -quiet -q 95 " + f + "plain.png -o " + f + "plain.webp",
        "cjxl -d 1 " + f + "p3.png " + f + "p3.jxl",
        "cjxl -d 1 " + f + "plain.png " + f + "plain.jxl",
        "heif-enc -q 90 " + f + "plain.png -o " + f + "plain.heic",
        "avifenc -s 10 " + f + "p3.png " + f + "p3.avif",
    };
    for (const std::string& command : commands)
        ASSERT_EQ(Shell(command), 0) << command;
    const std::vector<std::string> names = {
        "p3.webp",   "anim.webp", "p3.jxl",    "plain.webp", "turned.webp", "plain.webp", "p3.png",
        "plain.jxl", "adobe.jpg", "plain.jpg", "p3.avif",    "plain.heic",  "plain.png"};
    // Each as it is loaded first, whole and reduced, by a component of its own.
    const auto load = [&f](testing::TestComponent& gfl, const std::string& name, bool reduced) {
        QImage picture;
        const Result r = reduced ? gfl->LoadThumbnail(f + name, 32, 24) : gfl->LoadBitmap(f + name);
        if (r.ok())
            gfl->GetPicture(picture);
        // A copy of its own: the pixels of some decoders are freed by the module, which goes with
        // the component.
        return picture.convertToFormat(QImage::Format_RGB32).copy();
    };
    std::vector<QImage> first[2];
    for (const std::string& name : names) {
        for (const bool reduced : {false, true}) {
            testing::TestComponent own;
            first[reduced].push_back(load(own, name, reduced));
            ASSERT_FALSE(first[reduced].back().isNull()) << name;
        }
    }
    testing::TestComponent gfl;
    for (const bool forward : {true, false}) {
        for (std::size_t step = 0; step < names.size(); ++step) {
            const std::size_t i = forward ? step : names.size() - 1 - step;
            for (const bool reduced : {false, true}) {
                const QImage picture = load(gfl, names[i], reduced);
                const QImage& want = first[reduced][i];
                ASSERT_EQ(picture.size(), want.size()) << names[i];
                EXPECT_TRUE(picture == want)
                    << names[i] << (reduced ? ", reduced," : "")
                    << (forward ? " after the one before" : " after the one after")
                    << ": the top left shows " << Describe(picture.pixelColor(4, 4)) << ", not "
                    << Describe(want.pixelColor(4, 4)) << "; colour space \""
                    << picture.colorSpace().description().toStdString() << "\", not \""
                    << want.colorSpace().description().toStdString() << "\"";
            }
        }
    }
    // The turn of turned.webp is its own: the plain one after it is as stored.
    EXPECT_EQ(first[0][4].size(), QSize(48, 64));
    EXPECT_EQ(first[0][5].size(), QSize(64, 48));
}

}  // namespace
}  // namespace korvane::imaging
