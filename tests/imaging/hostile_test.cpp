// The imaging module over files that lie: every one gives a picture or E_FAIL with its own reason,
// never a crash, an exception or memory it did not fill.
#include <gtest/gtest.h>
#include <unistd.h>
#include <QImageWriter>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/component.h"
#include "support/file_bytes.h"
#include "support/hostile_corpus.h"
#include "support/peak_memory.h"
#include "support/shown_outcome.h"
#include "support/temp_folder.h"

namespace korvane::imaging {
namespace {

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(HostileFiles, EachGivesAPictureOrItsOwnFailure) {
    testing::TempFolder temp;
    testing::TestComponent gfl;
    for (const testing::HostileFile& file : testing::HostileCorpus()) {
        // Those Debian's encoders make (heif-enc, avifenc, cjxl) are never empty by mistake.
        const std::string type = file.name.substr(file.name.rfind('.') + 1);
        if (file.name.rfind("empty.", 0) != 0 && (type == "heic" || type == "avif")) {
            ASSERT_FALSE(file.bytes.empty()) << file.name << ": its encoder is missing";
        }
        const std::string path = testing::Spit(temp.Folder() + file.name, file.bytes);
        for (const bool thumbnail : {false, true}) {
            const Result shown = testing::ShownAsTheViewerDoes(*gfl.operator->(), path, thumbnail);
            EXPECT_TRUE(testing::GivesOutcome(shown, file.outcome))
                << file.name << (thumbnail ? " (thumbnail)" : "") << " gave \""
                << (shown.ok() ? "a picture" : shown.description) << "\", not \"" << file.outcome
                << "\"";
        }
    }
}

TEST(HostileFiles, TwoObjectsNeverHoldTwoLargePicturesAtOnce) {
    // The window's object and the read-ahead's decode on two threads: two 81-megapixel pictures
    // (324 MB each) at the same moment would double the peak.
    testing::TempFolder temp;
    std::vector<std::uint8_t> tga = testing::TargaHeader(9000, 9000);
    tga[2] = 10;  // run-length coded: 118 bytes
    for (int i = 0; i < 25; ++i)
        tga.insert(tga.end(), {0xFF, 40, 90, 160});
    const std::string path = testing::Spit(temp.Folder() + "big.tga", tga);
    testing::TestComponent window, ahead;
    const std::int64_t before = testing::PeakMemoryKiB();
    const auto show = [&path](testing::TestComponent& gfl) {
        for (int round = 0; round < 3; ++round) {
            EXPECT_TRUE(gfl->LoadBitmap(path).ok());
            EXPECT_TRUE(gfl->Resize(900, 900).ok());
            gfl->FreeBitmap();
        }
    };
    std::thread other([&] { show(ahead); });
    show(window);
    other.join();
    const std::int64_t grownMb = (testing::PeakMemoryKiB() - before) / 1024;
    EXPECT_LT(grownMb, 500) << "one 324 MB picture at a time";
    EXPECT_GT(grownMb, 300) << "the pictures were decoded";
}

TEST(HostileFiles, AJpegDecodeEndsWhenItIsCancelled) {
    // A second or so of decoding: 24 megapixels in a hundred scans.
    testing::TempFolder temp;
    const std::string path =
        testing::Spit(temp.Folder() + "slow.jpg", testing::CraftedJpeg(6000, 4000, 3, true, 100));
    testing::TestComponent gfl;
    std::atomic<bool> cancel{false};
    gfl->SetCancel(&cancel);
    std::thread canceller([&cancel] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        cancel = true;
    });
    const Result cancelled = gfl->LoadThumbnail(path, 320, 200);
    canceller.join();
    EXPECT_EQ(cancelled.code, E_FAIL);
    EXPECT_TRUE(EndsWith(cancelled.description, "the decoding was cancelled"))
        << cancelled.description;
    gfl->FreeBitmap();
    cancel = false;
    EXPECT_TRUE(gfl->LoadThumbnail(path, 320, 200).ok()) << "the next decode runs to its end";
    gfl->SetCancel(nullptr);
}

TEST(HostileFiles, MissingTargaPixelsAreBlack) {
    testing::TempFolder temp;
    testing::TestComponent gfl;
    std::vector<std::uint8_t> bytes = testing::TargaHeader(640, 360);
    bytes.resize(40, 0xFF);  // 22 bytes of white: 7 pixels and a bit
    const std::string path = testing::Spit(temp.Folder() + "short.tga", bytes);
    ASSERT_TRUE(gfl->LoadBitmap(path).ok());
    QImage picture;
    ASSERT_TRUE(gfl->GetPicture(picture).ok());
    ASSERT_EQ(picture.size(), QSize(640, 360));
    EXPECT_EQ(qRed(picture.pixel(0, 0)), 255);
    long coloured = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
            coloured += (picture.pixel(x, y) & 0xFFFFFF) != 0;
    }
    EXPECT_LE(coloured, 8) << "beyond its data the picture is black";
}

TEST(HostileFiles, AFileLargerThanAnyPictureIsRefusedUnread) {
    // Sparse files, a few KB on disk: one a picture with gigabytes of nothing behind it, one that
    // only begins like a JPEG (a reader looking for its next marker would read all 10 GB). Both
    // are refused before any reader is asked, for a thumbnail as for a whole picture.
    testing::TempFolder temp;
    testing::TestComponent gfl;
    const struct {
        const char* name;
        std::vector<std::uint8_t> start;
        off_t size;
    } cases[] = {
        {"behind.jpg", testing::Encoded("JPG"), off_t{64} << 30},
        {"marker.jpg", {0xFF, 0xD8, 0xFF}, off_t{10} << 30},
        {"raw.bmp", testing::Encoded("BMP"), off_t{2} << 30},
        {"coded.png", testing::Encoded("PNG"), off_t{600} << 20},
    };
    for (const auto& c : cases) {
        const std::string path = testing::Spit(temp.Folder() + c.name, c.start);
        ASSERT_EQ(::truncate(path.c_str(), c.size), 0);
        for (const bool thumbnail : {false, true}) {
            const Result r = thumbnail ? gfl->LoadThumbnail(path, 320, 200) : gfl->LoadBitmap(path);
            EXPECT_EQ(r.code, E_FAIL) << c.name;
            EXPECT_TRUE(EndsWith(r.description, "the file is too large for a picture"))
                << c.name << ": " << r.description;
            gfl->FreeBitmap();
        }
    }
    // A BMP may keep 200 megapixels as they are: 600 MB of one is not refused for its size.
    const std::string bmp = testing::Spit(temp.Folder() + "big.bmp", testing::Encoded("BMP"));
    ASSERT_EQ(::truncate(bmp.c_str(), off_t{600} << 20), 0);
    EXPECT_FALSE(EndsWith(gfl->LoadBitmap(bmp).description, "the file is too large for a picture"));
    gfl->FreeBitmap();
}

TEST(HostileFiles, AGreyPictureWithinThePixelBudgetStaysWithinTheMemoryBudget) {
    // 196 megapixels of grey in a small LZW TIFF: 196 MB decoded, never a 784 MB 32-bit copy of
    // it on the way to the screen's size.
    testing::TempFolder temp;
    const std::string path = temp.Folder() + "grey.tif";
    {
        QImage grey(14000, 14000, QImage::Format_Grayscale8);
        grey.fill(128);
        QImageWriter writer(QString::fromStdString(path), "tiff");
        writer.setCompression(1);
        ASSERT_TRUE(writer.write(grey)) << writer.errorString().toStdString();
    }
    testing::TestComponent gfl;
    for (const bool thumbnail : {false, true}) {
        ASSERT_TRUE(
            (thumbnail ? gfl->LoadThumbnail(path, 1920, 1080) : gfl->LoadBitmap(path)).ok());
        ASSERT_TRUE(gfl->Resize(1080, 1080).ok());
        QImage picture;
        ASSERT_TRUE(gfl->GetPicture(picture).ok());
        EXPECT_EQ(picture.size(), QSize(1080, 1080));
        EXPECT_EQ(qGray(picture.pixel(0, 0)), 128);
        EXPECT_EQ(qGray(picture.pixel(1079, 1079)), 128);
        EXPECT_EQ(qGray(picture.pixel(540, 540)), 128);
        gfl->FreeBitmap();
    }
    // (Writing it took some 400 MB at most; decoding it whole and fitting it, about 220 MB.)
    EXPECT_LT(testing::PeakMemoryKiB() / 1024, 700) << "a 32-bit copy of the whole picture";
}

}  // namespace
}  // namespace korvane::imaging
