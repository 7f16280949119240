// Read-ahead: a command shows a prepared picture only when it is exactly what it would have loaded
// now, and what the user sees (the entry, its marks, the picture) is that of the load path.
#include "viewer/read_ahead.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "core/path_helpers.h"
#include "core/paths.h"
#include "core/random.h"
#include "support/temp_folder.h"
#include "viewer/navigation.h"

namespace korvane {
namespace {

// Every file is a plain picture of a colour of its own (from its path), 640 x 400.
class FakeGfl final : public imaging::IGflAx {
  public:
    std::atomic<int> loads = 0;
    std::atomic<int> made = 0;  // loads that have ended with a picture
    // When set, every load holds until the gate opens (or two seconds pass).
    std::atomic<bool> gated = false;
    std::atomic<bool> gateOpen = false;
    std::atomic<std::size_t> lastPath = 0;  // the hash of the path loaded last
    static QColor ColourOf(const std::string& path) {
        const auto h = std::hash<std::string>()(path);
        return QColor(static_cast<int>(h % 200) + 20, static_cast<int>(h / 200 % 200) + 20, 90);
    }
    imaging::Result SetPluginsPathname(const std::string&) override { return {}; }
    // A load held at the gate ends early, failing, when it is cancelled.
    std::atomic<int> cancelled = 0;
    imaging::Result LoadBitmap(const std::string& path) override {
        ++loads;
        lastPath = std::hash<std::string>()(path);
        for (int i = 0; gated && !gateOpen && i < 400; ++i) {
            if (cancel_ != nullptr && *cancel_) {
                ++cancelled;
                return {imaging::E_FAIL, "cancelled"};
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        bitmap_ = QImage(640, 400, QImage::Format_RGB32);
        bitmap_.fill(ColourOf(path));
        ++made;
        return {};
    }
    imaging::Result LoadThumbnail(const std::string& path, std::int32_t w,
                                  std::int32_t h) override {
        LoadBitmap(path);
        bitmap_ = bitmap_.scaled(w, h, Qt::KeepAspectRatio);
        return {};
    }
    std::int32_t Width() const override { return bitmap_.width(); }
    std::int32_t Height() const override { return bitmap_.height(); }
    imaging::Result Resize(std::int32_t w, std::int32_t h) override {
        bitmap_ = bitmap_.scaled(w, h);
        return {};
    }
    imaging::Result Crop(std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {
        return {};
    }
    std::int32_t BitmapType() const override { return imaging::AX_TrueColors; }
    imaging::Result ChangeColorDepth(std::int32_t, std::int32_t, std::int32_t) override {
        return {};
    }
    imaging::Result Sharpen(std::int32_t) override { return {}; }
    imaging::Result GetPicture(QImage& picture) const override {
        picture = bitmap_;
        return {};
    }
    imaging::Result SetPicture(const QImage& picture) override {
        bitmap_ = picture;
        return {};
    }
    imaging::Result FreeBitmap() override {
        bitmap_ = QImage();
        return {};
    }

    void SetCancel(const std::atomic<bool>* cancel) override { cancel_ = cancel; }

  private:
    QImage bitmap_;
    const std::atomic<bool>* cancel_ = nullptr;
};

class FakeWindow final : public ViewerWindow {
  public:
    QSize client{320, 200};
    QImage shown;
    QPoint at;
    QSize ClientSize() const override { return client; }
    bool HasPicture() const override { return !shown.isNull(); }
    void ClearPicture() override { shown = QImage(); }
    void PlacePicture(const QImage& picture, QPoint topLeft) override {
        shown = picture;
        at = topLeft;
    }
    void ShowMessage(std::uint8_t, const std::string&, const std::string&) override {}
    void AnnounceLastFile() override {}
};

struct Viewer {
    testing::TempFolder temp;
    Session session;
    ViewState state;
    FakeGfl gfl, aheadGfl;
    FakeWindow window;
    Navigation navigation{session, state, gfl, window};
    ReadAhead ahead{aheadGfl};

    explicit Viewer(int entries) {
        SetRootFolder(session, temp.path().string());
        for (int i = 1; i <= entries; ++i) {
            const std::string name = "p" + std::to_string(i) + ".jpg";
            temp.MakeFile(name, "x");
            session.List.Append(name);
        }
        session.List.ResetLap();
        session.List.CountLive();
        navigation.SetReadAhead(&ahead);
    }
    // Shows a picture, lets the other core prepare the next ones, and answers whether the
    // command loaded on the window's thread.
    bool Show(std::uint8_t mode) {
        const int before = gfl.loads;
        navigation.ShowPicture(mode);
        const bool loaded = gfl.loads != before;
        // The other core may be slow to get its turn on a busy machine.
        for (int i = 0; i < 1000 && !ahead.Idle(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return loaded;
    }
    // The picture on screen is the current entry's.
    bool ShowsCurrent() const {
        const std::string path =
            FullPath(session.RootFolder, session.List.RelativePath(state.CurrentIndex));
        return !window.shown.isNull() && window.shown.pixelColor(0, 0) == FakeGfl::ColourOf(path);
    }
};

TEST(ReadAhead, APreparedPictureIsUsedOnlyWhenNothingChanged) {
    struct Row {
        const char* what;
        std::function<void(Viewer&)> change;
        std::uint8_t mode;
        // Whether the command loads on the window's thread; nullopt where the list changed, so
        // that the target is drawn again and may or may not be a prepared picture.
        std::optional<bool> loadsOnTheWindowThread;
        bool filesThere = true;
    };
    // The entry a change is made to: one that is neither on screen nor its right neighbour.
    const auto other = [](const Viewer& v) {
        const std::int32_t c = v.state.CurrentIndex;
        return c + 2 > 8 ? c + 2 - 8 : c + 2;
    };
    const std::vector<Row> rows = {
        {"the same command, nothing changed", [](Viewer&) {}, kRandom, false},
        {"right, nothing changed", [](Viewer&) {}, kRight, false},
        {"a resize", [](Viewer& v) { v.window.client = QSize(300, 180); }, kRandom, true},
        {"another view mode", [](Viewer& v) { v.state.ViewMode = 2; }, kRandom, true},
        {"every file written meanwhile",
         [](Viewer& v) {
             std::this_thread::sleep_for(std::chrono::milliseconds(10));
             for (std::int32_t i = 1; i <= v.session.List.EntryCount(); ++i)
                 v.temp.MakeFile(std::string(v.session.List.RelativePath(i)), "changed");
         },
         kRandom, true},
        {"a new root", [](Viewer& v) { SetRootFolder(v.session, v.temp.Folder() + "other"); },
         kRandom, true, false},
        {"a slideshow tick", [](Viewer& v) { v.state.SlideInterval = 3; }, kRandom, false},
        {"a mark elsewhere", [&](Viewer& v) { v.session.List.MarkShown(other(v)); }, kRandom,
         std::nullopt},
        {"a removal elsewhere",
         [&](Viewer& v) {
             v.session.List.MarkRemoved(other(v));
             v.session.List.CountLive();
         },
         kRandom, std::nullopt},
        {"the right neighbour's file moved away",
         [](Viewer& v) {
             const std::int32_t c = v.state.CurrentIndex;
             const std::string name(v.session.List.RelativePath(c == 8 ? 1 : c + 1));
             std::filesystem::create_directory(v.temp.path() / "__stasis");
             std::filesystem::rename(v.temp.path() / name, v.temp.path() / "__stasis" / name);
         },
         kRight, true},
    };
    for (const Row& row : rows) {
        Viewer v(8);
        v.Show(kRandom);
        ASSERT_TRUE(v.ShowsCurrent()) << row.what;
        row.change(v);
        const std::int32_t unshown = v.session.List.UnshownCount();
        const bool loaded = v.Show(row.mode);
        if (row.loadsOnTheWindowThread) {
            EXPECT_EQ(loaded, *row.loadsOnTheWindowThread) << row.what;
        }
        if (row.filesThere) {
            EXPECT_TRUE(v.ShowsCurrent()) << row.what;
        }
        if (row.mode == kRandom) {
            EXPECT_EQ(v.session.List.UnshownCount(), unshown - 1) << row.what;
        }
        EXPECT_EQ(v.session.List.Shown(v.state.CurrentIndex), 1) << row.what;
    }
}

TEST(ReadAhead, MarksAndLapsFollowTheLoadPath) {
    // Through a whole lap and into the next: every picture the one of its entry, each entry shown
    // once per lap, and the lap's end starting a new one as the load path does.
    Viewer v(5);
    std::vector<std::int32_t> order;
    int onTheWindowThread = 0;
    for (int i = 0; i < 5; ++i) {
        onTheWindowThread += v.Show(kRandom) ? 1 : 0;
        ASSERT_TRUE(v.ShowsCurrent());
        order.push_back(v.state.CurrentIndex);
    }
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, (std::vector<std::int32_t>{1, 2, 3, 4, 5})) << "each once per lap";
    EXPECT_EQ(v.session.List.UnshownCount(), 0);
    EXPECT_EQ(onTheWindowThread, 1) << "only the first picture was loaded on the window's thread";
    const std::int32_t last = v.state.CurrentIndex;
    // The new lap's first draw is made ahead too, as the reset will leave the list.
    EXPECT_FALSE(v.Show(kRandom)) << "prepared across the lap's end";
    EXPECT_TRUE(v.ShowsCurrent());
    EXPECT_NE(v.state.CurrentIndex, last) << "a fresh lap never starts with the last picture";
    EXPECT_EQ(v.session.List.UnshownCount(), 4);

    // A removal meanwhile: the random target is drawn again.
    v.session.List.MarkRemoved(v.state.CurrentIndex == 1 ? 2 : 1);
    v.session.List.CountLive();
    v.Show(kRandom);
    EXPECT_TRUE(v.session.List.IsLive(v.state.CurrentIndex));
    EXPECT_TRUE(v.ShowsCurrent());
}

TEST(ReadAhead, APressWaitsForItsPictureBeingMadeButNeverForAnother) {
    // Keys pressed faster than pictures are made: the random target is being made when the next
    // Space comes, the right neighbour only waits to be made when Right comes.
    Viewer v(8);
    v.aheadGfl.gated = true;
    v.navigation.ShowPicture(kRandom);
    for (int i = 0; i < 200 && v.aheadGfl.loads == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(v.aheadGfl.loads, 1) << "the random target is being made";

    std::thread opener([&v] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        v.aheadGfl.gateOpen = true;
    });
    const int before = v.gfl.loads;
    v.navigation.ShowPicture(kRandom);
    opener.join();
    EXPECT_EQ(v.gfl.loads, before) << "waited for the picture being made instead of loading it";
    EXPECT_TRUE(v.ShowsCurrent());
    EXPECT_EQ(v.session.List.Shown(v.state.CurrentIndex), 1);
}

TEST(ReadAhead, APressForAnotherPictureNeverWaits) {
    // A step to a neighbour while the next random target is being made (held at the gate): of the
    // two neighbours, the one that is not being made. The draws are seeded, so the scene is the
    // same at every run.
    SeedRandom(20);
    Viewer v(8);
    v.aheadGfl.gated = true;
    v.navigation.ShowPicture(kRandom);
    for (int i = 0; i < 200 && v.aheadGfl.loads == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(v.aheadGfl.loads, 1);
    const std::int32_t current = v.state.CurrentIndex;
    ASSERT_TRUE(current > 1 && current < 8) << "a seed that starts between two neighbours";
    const auto pathOf = [&v](std::int32_t entry) {
        return FullPath(v.session.RootFolder, v.session.List.RelativePath(entry));
    };
    const bool leftIsBeingMade =
        std::hash<std::string>()(pathOf(current - 1)) == v.aheadGfl.lastPath;
    const std::int32_t target = leftIsBeingMade ? current + 1 : current - 1;
    const int before = v.gfl.loads;
    v.navigation.ShowPicture(leftIsBeingMade ? kRight : kLeft);
    // A press that waited for it would find it made (the gate gives way after two seconds).
    const bool aheadStillHeld = v.aheadGfl.made == 0;
    v.aheadGfl.gateOpen = true;
    EXPECT_EQ(v.state.CurrentIndex, target);
    EXPECT_TRUE(aheadStillHeld) << "the press waited for the picture being made";
    EXPECT_EQ(v.gfl.loads, before + 1) << "loaded on the window's thread, without waiting";
    EXPECT_TRUE(v.ShowsCurrent());
}

TEST(ReadAhead, OnlyTheMostWantedPictureIsMadeWhileCommandsKeepComing) {
    Viewer v(8);
    const auto key = [&v](std::int32_t entry) {
        const std::string path = FullPath(v.session.RootFolder, v.session.List.RelativePath(entry));
        return PictureKey{entry, path, 0, v.window.client, platform::StampOf(path)};
    };
    const auto start = std::chrono::steady_clock::now();
    v.ahead.Prepare({key(1), key(2)});
    while (v.aheadGfl.loads < 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Another command within the pause: its most wanted picture, still nothing else.
    v.ahead.Prepare({key(3), key(4)});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Only within the pause does "nothing else yet" say anything; a machine too busy to look in
    // time is told, not passed over.
    const bool lookedInTime =
        std::chrono::steady_clock::now() - start < std::chrono::milliseconds(190);
    if (lookedInTime) {
        EXPECT_EQ(v.aheadGfl.loads, 2) << "1 and 3, never 2";
    }
    for (int i = 0; i < 1000 && !v.ahead.Idle(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(v.aheadGfl.loads, 3) << "4 once the commands paused";
    EXPECT_TRUE(v.ahead.Take(key(3)));
    EXPECT_TRUE(v.ahead.Take(key(4)));
    EXPECT_FALSE(v.ahead.Take(key(2)));
    if (!lookedInTime)
        GTEST_SKIP() << "the machine was too busy to look within the 200 ms pause: "
                        "whether only the most wanted picture was made in it is untested";
}

TEST(ReadAhead, APictureNoLongerWantedIsCancelledWhileItIsMade) {
    Viewer v(8);
    const auto key = [&v](std::int32_t entry) {
        const std::string path = FullPath(v.session.RootFolder, v.session.List.RelativePath(entry));
        return PictureKey{entry, path, 0, v.window.client, platform::StampOf(path)};
    };
    v.aheadGfl.gated = true;  // every load takes two seconds unless cancelled
    v.ahead.Prepare({key(1)});
    while (v.aheadGfl.loads < 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    v.ahead.Prepare({key(1), key(2)});  // still wanted: goes on
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(v.aheadGfl.cancelled, 0);
    v.ahead.Prepare({key(3)});  // the next command wants another picture
    for (int i = 0; i < 1000 && v.aheadGfl.cancelled == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(v.aheadGfl.cancelled, 1);
    v.aheadGfl.gateOpen = true;
    for (int i = 0; i < 1000 && !v.ahead.Idle(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(v.ahead.Take(key(1)));
    EXPECT_TRUE(v.ahead.Take(key(3))) << "the wanted one is made after the cancel";
}

TEST(ReadAhead, TheFirstPictureIsMadeOnceWhileTheWindowIsMade) {
    for (int run = 0; run < 5; ++run) {
        Viewer v(6);
        v.navigation.PrepareFirst();
        const std::int32_t unshown = v.session.List.UnshownCount();
        EXPECT_FALSE(v.Show(kRandom)) << "the window's thread waited for it instead";
        EXPECT_TRUE(v.ShowsCurrent());
        EXPECT_EQ(v.session.List.UnshownCount(), unshown - 1);
        EXPECT_EQ(v.session.List.Shown(v.state.CurrentIndex), 1);
    }
}

}  // namespace
}  // namespace korvane
