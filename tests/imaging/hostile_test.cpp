// The imaging module over files that lie: every one gives a picture or E_FAIL with its own reason,
// never a crash, an exception or memory it did not fill.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/component.h"
#include "support/file_bytes.h"
#include "support/hostile_corpus.h"
#include "support/peak_memory.h"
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
            const Result r = thumbnail ? gfl->LoadThumbnail(path, 320, 200) : gfl->LoadBitmap(path);
            // A JPEG decodes at its first use: the steps of a display complete the load.
            Result shown = r;
            QImage picture;
            if (r.ok()) {
                shown = gfl->Resize(32, 24);
                if (shown.ok())
                    shown = gfl->ChangeColorDepth(Ax_ToTrueColors, AX_Adaptive, Ax_ToColors);
                if (shown.ok())
                    shown = gfl->GetPicture(picture);
            }
            gfl->FreeBitmap();
            if (file.outcome.empty()) {
                EXPECT_TRUE(shown.ok()) << file.name << ": " << shown.description;
            } else if (file.outcome == "?") {
                EXPECT_TRUE(shown.ok() || shown.code == E_FAIL) << file.name;
            } else {
                EXPECT_EQ(shown.code, E_FAIL) << file.name;
                if (file.outcome != "*") {
                    EXPECT_TRUE(EndsWith(shown.description, file.outcome))
                        << file.name << ": " << shown.description;
                }
            }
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

TEST(HostileFiles, ASparseFileLikeAJpegIsNeverReadWhole) {
    // 64 GB that start like a JPEG, a few KB on disk: the direct decoder refuses to read it in,
    // and Qt's streaming reader shows the picture at its start.
    testing::TempFolder temp;
    testing::TestComponent gfl;
    const std::string path = temp.Folder() + "sparse.jpg";
    testing::Spit(path, testing::Encoded("JPG"));
    ASSERT_EQ(::truncate(path.c_str(), off_t{64} << 30), 0);
    ASSERT_TRUE(gfl->LoadBitmap(path).ok());
    QImage picture;
    ASSERT_TRUE(gfl->GetPicture(picture).ok());
    EXPECT_EQ(picture.size(), QSize(64, 48));
}

}  // namespace
}  // namespace korvane::imaging
