/*
 * Builds small picture files and in-memory images, feeds them to an imaging component and checks
 * the size, type, pixels and errors it reports. Input files come from Qt through Save, or are
 * assembled byte by byte by Gif, Targa and TurnedJpeg, and live in a TempFolder. A test loads a
 * file or hands over a QImage, may resize, crop, convert or sharpen it, then takes the result out
 * with GetPicture. One component often serves several loads in a row, so a new picture must fully
 * replace the one held before. Failures are judged by the code of the Result and by a part of its
 * description.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/component.h"
#include "support/file_bytes.h"
#include "support/temp_folder.h"

namespace korvane::imaging {
namespace {

using testing::Bytes;
using testing::Slurp;

// A 1 x 1 GIF with a black and a white palette entry; with two frames the second is white.
Bytes Gif(bool twoFrames) {
    Bytes b = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF};
    // The two frames differ in a single byte, 0x44 here and 0x4C below, which carries the palette
    // index of the only pixel.
    const Bytes black = {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0};
    const Bytes white = {0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0};
    b.insert(b.end(), black.begin(), black.end());
    if (twoFrames)
        b.insert(b.end(), white.begin(), white.end());
    // The trailer ends the file, so the optional second frame has to be inserted before it.
    b.push_back(0x3B);
    return b;
}

// An uncompressed 24-bit Targa without the optional footer, top row first, every pixel red.
Bytes Targa(int width, int height) {
    Bytes b(18, 0);
    b[2] = 2;
    // Sizes are stored low byte first: a width of 300 becomes 0x2C, 0x01. Two bytes hold at most
    // 65535, and the casts drop higher bits.
    b[12] = static_cast<unsigned char>(width), b[13] = static_cast<unsigned char>(width >> 8);
    b[14] = static_cast<unsigned char>(height), b[15] = static_cast<unsigned char>(height >> 8);
    b[16] = 24;
    b[17] = 0x20;
    // Pixels are stored blue, green, red, so {0, 0, 255} is red. A reader that swapped the order
    // would show blue.
    for (int i = 0; i < width * height; ++i)
        b.insert(b.end(), {0, 0, 255});
    return b;
}

// Encodes a picture of one flat colour. The format is passed to Qt explicitly, so the extension in
// the name has no say, and a PNG can be stored under a .jpg name. The name is appended directly,
// which relies on Folder() ending with a separator.
std::string Save(const testing::TempFolder& temp, const std::string& name, const char* format,
                 QSize size = QSize(40, 30)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    const std::string path = temp.Folder() + name;
    // A fatal ASSERT_TRUE cannot be used in a function that returns a value. After a failed save
    // the path is still returned, and the test goes on.
    EXPECT_TRUE(image.save(QString::fromStdString(path), format)) << name;
    return path;
}

TEST(GflAx, LoadsEveryListedExtension) {
    testing::TempFolder temp;
    std::vector<std::string> files;
    for (const char* name : {"a.bmp"})
        files.push_back(Save(temp, name, "BMP"));
    for (const char* name : {"a.jpg", "a.jpeg", "a.jpe", "a.jif", "a.jfif"})
        files.push_back(Save(temp, name, "JPG"));
    files.push_back(Save(temp, "a.png", "PNG"));
    files.push_back(testing::Spit(temp.Folder() + "a.gif", Gif(false)));
    files.push_back(testing::Spit(temp.Folder() + "a.giff", Gif(false)));
    for (const char* name : {"a.tga", "a.bpx", "a.vda", "a.icb"})
        files.push_back(testing::Spit(temp.Folder() + name, Targa(3, 2)));
    // The content decides: a PNG named .jpg loads.
    files.push_back(Save(temp, "png-named.jpg", "PNG"));

    testing::TestComponent gfl;
    // The checks in this loop are not fatal, so one extension that fails does not hide the result
    // of the others.
    for (const std::string& file : files) {
        const Result r = gfl->LoadBitmap(file);
        EXPECT_TRUE(r.ok()) << file << ": " << r.description;
        EXPECT_GT(gfl->Width(), 0) << file;
        // Freeing sets the width back to 0, so the check above cannot pass on the size of the file
        // before.
        gfl->FreeBitmap();
    }
    ASSERT_TRUE(gfl->LoadBitmap(temp.Folder() + "a.tga").ok());
    EXPECT_EQ(gfl->Width(), 3);
    EXPECT_EQ(gfl->Height(), 2);
    QImage picture;
    ASSERT_TRUE(gfl->GetPicture(picture).ok());
    // The last pixel of the last row of the 3 x 2 picture: it is right only if the data was read
    // to its end and its blue, green, red order was respected.
    EXPECT_EQ(QColor(picture.pixel(2, 1)), QColor(255, 0, 0));
}

TEST(GflAx, AnimatedGifShowsItsFirstFrame) {
    testing::TempFolder temp;
    testing::TestComponent gfl;
    ASSERT_TRUE(gfl->LoadBitmap(testing::Spit(temp.Folder() + "anim.gif", Gif(true))).ok());
    QImage picture;
    gfl->GetPicture(picture);
    // Black is the first frame. White would mean that the second had been drawn over it.
    EXPECT_EQ(QColor(picture.pixel(0, 0)), QColor(0, 0, 0));
}

TEST(GflAx, BrokenAndMissingFilesFailWithEFail) {
    testing::TempFolder temp;
    testing::TestComponent gfl;
    Bytes broken = {0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3};
    // The braced list is built before the loop starts, so the three files are written before the
    // first load. They are a JPEG beginning followed by junk, two letters of text, and 3 bytes of
    // an 18-byte Targa header.
    for (const std::string& file : {testing::Spit(temp.Folder() + "broken.jpg", broken),
                                    testing::Spit(temp.Folder() + "text.png", Bytes{'h', 'i'}),
                                    testing::Spit(temp.Folder() + "broken.tga", Bytes{0, 0, 2}),
                                    temp.Folder() + "missing.jpg"}) {
        const Result r = gfl->LoadBitmap(file);
        EXPECT_EQ(r.code, E_FAIL) << file;
        // The description must contain the bare file name, the part after the last slash, such as
        // "broken.jpg".
        EXPECT_NE(r.description.find(file.substr(file.rfind('/') + 1)), std::string::npos)
            << r.description;
        // Thumbnails have an entry point of their own, which must refuse the same files with the
        // same code.
        EXPECT_EQ(gfl->LoadThumbnail(file, 10, 10).code, E_FAIL) << file;
    }
}

TEST(GflAx, NamesAreBytesAndEachFailureSaysItsOwnCause) {
    testing::TempFolder temp;
    testing::TestComponent gfl;
    // A name that is not valid UTF-8 (Latin-1 "café") opens like any other.
    const std::string latin1 = Save(temp, "ok.png", "PNG");
    const std::string odd = temp.Folder() + "caf\xe9.png";
    // The file is saved under a plain name and renamed because Save passes its path through
    // QString::fromStdString, which expects UTF-8 and would not keep the lone byte 0xE9.
    ASSERT_EQ(std::rename(latin1.c_str(), odd.c_str()), 0);
    // The second load, in the message, runs only when the first one failed.
    EXPECT_TRUE(gfl->LoadBitmap(odd).ok()) << gfl->LoadBitmap(odd).description;
    EXPECT_EQ(gfl->Width(), 40);

    // Nothing here may block: a FIFO without a writer, a folder, a device behind a link.
    const std::string fifo = temp.Folder() + "fifo.jpg";
    // A plain open of a FIFO for reading waits for a writer. A loader that did not deal with this
    // would hang the test here rather than fail it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = temp.MakeFolder("folder.png");
    const std::string device = temp.Folder() + "zero.jpg";
    // /dev/zero never reaches an end, so reading it whole would not finish. The path itself is a
    // link, so it is the link's target that has to be judged.
    ASSERT_EQ(::symlink("/dev/zero", device.c_str()), 0);
    struct Row {
        std::string path;
        std::string cause;
    };
    for (const Row& row : {Row{fifo, "not a regular file"}, Row{folder, "not a regular file"},
                           Row{device, "not a regular file"},
                           Row{temp.Folder() + "gone.jpg", "the file does not exist"}}) {
        const Result r = gfl->LoadBitmap(row.path);
        EXPECT_EQ(r.code, E_FAIL) << row.path;
        EXPECT_NE(r.description.find(": " + row.cause), std::string::npos) << r.description;
    }
}

// A JPEG saved by Qt with an EXIF block saying "turn a quarter clockwise to show" (orientation 6).
Bytes TurnedJpeg(const testing::TempFolder& temp) {
    // Stored 40 wide and 20 high, so the turned picture must come out 20 wide and 40 high.
    Bytes jpeg = Slurp(Save(temp, "plain.jpg", "JPG", QSize(40, 20)));
    // The length 0x0022 is 34: its own 2 bytes, 6 for the Exif name, 8 of TIFF header, 2 for the
    // count, 12 for the entry and 4 closing zeros. It must be changed along with the block. It is
    // stored high byte first, while the TIFF part, marked "II", is low byte first.
    const Bytes exif = {0xFF, 0xE1, 0x00, 0x22, 'E',  'x',  'i',  'f',  0,    0,  // APP1
                        'I',  'I',  0x2A, 0x00, 0x08, 0x00, 0x00, 0x00,           // TIFF header
                        0x01, 0x00,                                               // one entry
                        0x12, 0x01, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x00,
                        0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    // The first two bytes mark the start of a JPEG and must stay in front, so the block goes in
    // right after them.
    jpeg.insert(jpeg.begin() + 2, exif.begin(), exif.end());
    return jpeg;
}

TEST(GflAx, PhotosAreShownTheRightWayUp) {
    testing::TempFolder temp;
    testing::TestComponent gfl;
    const std::string turned = testing::Spit(temp.Folder() + "turned.jpg", TurnedJpeg(temp));
    ASSERT_TRUE(gfl->LoadBitmap(turned).ok());
    EXPECT_EQ(QSize(gfl->Width(), gfl->Height()), QSize(20, 40));
    ASSERT_TRUE(gfl->LoadThumbnail(turned, 10, 10).ok());
    // The box is fitted to the turned picture: 20 x 40 into 10 x 10 gives a factor of 1/4, hence 5
    // x 10.
    EXPECT_EQ(QSize(gfl->Width(), gfl->Height()), QSize(5, 10));

    // A full JPEG resized at once (decoded at a reduced scale) and one used at full size agree.
    QImage picture;
    ASSERT_TRUE(gfl->LoadBitmap(turned).ok());
    // The size is given as the picture is shown. Applied to the stored 40 x 20 pixels without
    // swapping the sides, it would come out as 20 x 10.
    ASSERT_TRUE(gfl->Resize(10, 20).ok());
    ASSERT_TRUE(gfl->GetPicture(picture).ok());
    EXPECT_EQ(picture.size(), QSize(10, 20));
    // Loaded again because Resize has replaced the held picture with the small one.
    ASSERT_TRUE(gfl->LoadBitmap(turned).ok());
    ASSERT_TRUE(gfl->GetPicture(picture).ok());
    EXPECT_EQ(picture.size(), QSize(20, 40));
    EXPECT_EQ(gfl->BitmapType(), AX_TrueColors);
}

TEST(GflAx, PictureTooLargeForMemoryFails) {
    testing::TempFolder temp;
    Bytes jpeg = Slurp(Save(temp, "small.jpg", "JPG", QSize(16, 16)));
    // Claim 60,000 x 60,000 pixels in the frame header.
    for (std::size_t i = 0; i + 8 < jpeg.size(); ++i) {
        // 0xFF 0xC0 starts the frame header. Height and width follow at offsets 5 and 7, high byte
        // first, and 0xEA60 is 60,000. The loop bound keeps offset 8 inside the data. Were the
        // marker not found, the file would stay a good 16 x 16 picture and the check for E_FAIL
        // would report it.
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xC0) {
            jpeg[i + 5] = 0xEA, jpeg[i + 6] = 0x60, jpeg[i + 7] = 0xEA, jpeg[i + 8] = 0x60;
            break;
        }
    }
    testing::TestComponent gfl;
    const Result r = gfl->LoadBitmap(testing::Spit(temp.Folder() + "huge.jpg", jpeg));
    EXPECT_EQ(r.code, E_FAIL);
    EXPECT_NE(r.description.find("too large"), std::string::npos) << r.description;
}

TEST(GflAx, ThumbnailFitsTheBoxKeepingTheAspect) {
    testing::TempFolder temp;
    testing::TestComponent gfl;
    struct Row {
        const char* name;
        const char* format;
        QSize size, box, expected;
    };
    // The smaller of the two side ratios decides. 400 x 300 in 100 x 100 takes 1/4 and gives 100 x
    // 75; 300 x 400 in 200 x 100 also takes 1/4, from the height, and gives 75 x 100.
    const Row rows[] = {
        {"t.jpg", "JPG", {400, 300}, {100, 100}, {100, 75}},
        {"t.png", "PNG", {300, 400}, {200, 100}, {75, 100}},
        {"small.png", "PNG", {30, 20}, {100, 100}, {30, 20}},  // never enlarged
    };
    for (const Row& row : rows) {
        ASSERT_TRUE(gfl->LoadThumbnail(Save(temp, row.name, row.format, row.size), row.box.width(),
                                       row.box.height())
                        .ok());
        EXPECT_EQ(QSize(gfl->Width(), gfl->Height()), row.expected) << row.name;
    }
    ASSERT_TRUE(
        gfl->LoadThumbnail(testing::Spit(temp.Folder() + "t.tga", Targa(40, 20)), 10, 10).ok());
    EXPECT_EQ(QSize(gfl->Width(), gfl->Height()), QSize(10, 5));
}

TEST(GflAx, ALargeGreyPictureIsReducedAsQtWouldReduceIt) {
    // Large enough to be reduced without a 32-bit copy of it: the result is still Qt's smooth
    // reduction of the picture (a slope from corner to corner), within a level or two, over the
    // whole of it.
    testing::TempFolder temp;
    // About 72 million pixels: 72 MB as grey, 288 MB at 32 bits. Neither side is a whole multiple
    // of the 900 x 800 target.
    QImage grey(9001, 8003, QImage::Format_Grayscale8);
    for (int y = 0; y < grey.height(); ++y) {
        // Rows are fetched one at a time because QImage pads them to a multiple of 4 bytes, here
        // from 9001 to 9004.
        uchar* line = grey.scanLine(y);
        for (int x = 0; x < grey.width(); ++x)
            line[x] = static_cast<uchar>((x * 255 / grey.width() + y * 255 / grey.height()) / 2);
    }
    const QString path = QString::fromStdString(temp.Folder() + "grey.png");
    // PNG is lossless, so the component reads back exactly the grey values that the expected
    // picture is computed from.
    ASSERT_TRUE(grey.save(path, "PNG", 0));
    const QImage expected = grey.convertToFormat(QImage::Format_RGB32)
                                .scaled(900, 800, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    testing::TestComponent gfl;
    ASSERT_TRUE(gfl->LoadBitmap(path.toStdString()).ok());
    ASSERT_TRUE(gfl->Resize(900, 800).ok());
    QImage picture;
    ASSERT_TRUE(gfl->GetPicture(picture).ok());
    // Fatal, because the loop below reads both pictures at the same coordinates.
    ASSERT_EQ(picture.size(), expected.size());
    int worst = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb a = picture.pixel(x, y), b = expected.pixel(x, y);
            // Keeps the largest difference in a single channel, so a colour tint counts as much as
            // a wrong brightness.
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))});
        }
    }
    EXPECT_LE(worst, 2);
}

TEST(GflAx, ResizeCropTypesAndPictureOutlivesTheBitmap) {
    testing::TestComponent gfl;
    QImage indexed(20, 10, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255)});
    // Index 1 is blue. The colour is checked again after the conversion, the resize and the crop.
    indexed.fill(1);
    ASSERT_TRUE(gfl->SetPicture(indexed).ok());
    EXPECT_EQ(gfl->BitmapType(), AX_Colors);
    ASSERT_TRUE(gfl->ChangeColorDepth(Ax_ToTrueColors, AX_Adaptive, Ax_ToColors).ok());
    EXPECT_EQ(gfl->BitmapType(), AX_TrueColors);

    ASSERT_TRUE(gfl->Resize(7, 3).ok());
    EXPECT_EQ(QSize(gfl->Width(), gfl->Height()), QSize(7, 3));
    // Left, top, width, height: the 5 x 2 area at (1, 1) ends exactly on the bottom edge of the 7
    // x 3 picture.
    ASSERT_TRUE(gfl->Crop(1, 1, 5, 2).ok());
    EXPECT_EQ(QSize(gfl->Width(), gfl->Height()), QSize(5, 2));
    // Starts wholly outside the 5 x 2 picture. The refusal must leave that picture as it was,
    // which the size check after GetPicture confirms.
    EXPECT_EQ(gfl->Crop(50, 50, 5, 5).code, E_INVALIDARG);

    QImage picture;
    ASSERT_TRUE(gfl->GetPicture(picture).ok());
    // The QImage handed out must keep its pixels alive after the component has let go of its own.
    gfl->FreeBitmap();
    EXPECT_EQ(gfl->Width(), 0);
    EXPECT_EQ(picture.size(), QSize(5, 2));
    EXPECT_EQ(QColor(picture.pixel(0, 0)), QColor(0, 0, 255));
    EXPECT_EQ(gfl->GetPicture(picture).code, E_FAIL);

    // Only the type is read here, so the pixels can stay unset.
    gfl->SetPicture(QImage(4, 4, QImage::Format_Mono));
    EXPECT_EQ(gfl->BitmapType(), AX_Binary);
    QImage grey(4, 4, QImage::Format_Grayscale8);
    grey.fill(0);
    gfl->SetPicture(grey);
    EXPECT_EQ(gfl->BitmapType(), AX_Grey);
}

TEST(GflAx, SharpenCrispsAnEdgeWithinOnePixel) {
    testing::TestComponent gfl;
    QImage edge(12, 5, QImage::Format_RGB32);
    // Columns 0 to 5 are dark and 6 to 11 light, so the edge lies between columns 5 and 6. Row 2
    // is the middle one of five.
    for (int x = 0; x < 12; ++x) {
        for (int y = 0; y < 5; ++y)
            edge.setPixel(x, y, x < 6 ? qRgb(100, 100, 100) : qRgb(150, 150, 150));
    }
    gfl->SetPicture(edge);
    ASSERT_TRUE(gfl->Sharpen(30).ok());
    QImage out;
    gfl->GetPicture(out);
    EXPECT_LT(qRed(out.pixel(5, 2)), 100) << "the dark side of the edge darkens";
    EXPECT_GT(qRed(out.pixel(6, 2)), 150) << "the light side brightens";
    EXPECT_EQ(qRed(out.pixel(3, 2)), 100) << "flat areas stay as they were";
    EXPECT_EQ(qRed(out.pixel(9, 2)), 150);
    // Copies of a QImage share their pixels until one is written to, so sharpening must work on
    // pixels of its own.
    EXPECT_EQ(edge.pixel(5, 2), qRgb(100, 100, 100)) << "the caller's picture is not touched";
}

}  // namespace
}  // namespace korvane::imaging
