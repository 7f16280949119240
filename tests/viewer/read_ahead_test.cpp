// Read-ahead: the window's thread never makes a picture. A command shows a prepared picture only
// when it is exactly what it would have loaded now, steps that come while a picture loads are
// dropped, and what the user sees (the entry, its marks, the picture) is that of the load path.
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
    // A load held at the gate ends early, failing, when it is cancelled (unless stubborn: a
    // decoder that cannot stop midway).
    std::atomic<int> cancelled = 0;
    std::atomic<bool> stubborn = false;
    imaging::Result LoadBitmap(const std::string& path) override {
        ++loads;
        lastPath = std::hash<std::string>()(path);
        if (path.find("bad") != std::string::npos)
            return {imaging::E_FAIL, "not a picture: " + path};
        for (int i = 0; gated && !gateOpen && i < 400; ++i) {
            if (cancel_ != nullptr && *cancel_ && !stubborn) {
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

    explicit Viewer(int entries, const std::string& name = "p") {
        SetRootFolder(session, temp.path().string());
        for (int i = 1; i <= entries; ++i) {
            const std::string file = name + std::to_string(i) + ".jpg";
            temp.MakeFile(file, "x");
            session.List.Append(file);
        }
        session.List.ResetLap();
        session.List.CountLive();
        navigation.SetReadAhead(&ahead);
    }
    // Until the picture under way is on screen, the window's thread taking it as its event would.
    void Arrive() {
        for (int i = 0; i < 5000 && navigation.Loading(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            navigation.PictureMade();
        }
    }
    // Until the other core has prepared what it was asked for (it may be slow to get its turn on
    // a busy machine).
    void Settle() {
        for (int i = 0; i < 1000 && !ahead.Idle(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Shows a picture and lets the other core prepare the next ones; answers whether the command
    // had to wait for its picture (it was not prepared).
    bool Show(std::uint8_t mode) {
        navigation.ShowPicture(mode);
        const bool waited = navigation.Loading();
        Arrive();
        Settle();
        return waited;
    }
    std::string PathOf(std::int32_t entry) const {
        return FullPath(session.RootFolder, session.List.RelativePath(entry));
    }
    // The picture on screen is the current entry's.
    bool ShowsCurrent() const {
        return !window.shown.isNull() &&
               window.shown.pixelColor(0, 0) == FakeGfl::ColourOf(PathOf(state.CurrentIndex));
    }
    // How many entries are marked shown.
    std::int32_t Marked() const {
        std::int32_t marked = 0;
        for (std::int32_t i = 1; i <= session.List.EntryCount(); ++i)
            marked += session.List.Shown(i) != 0 ? 1 : 0;
        return marked;
    }
};

TEST(ReadAhead, APreparedPictureIsUsedOnlyWhenNothingChanged) {
    struct Row {
        const char* what;
        std::function<void(Viewer&)> change;
        std::uint8_t mode;
        // Whether the command waits for its picture to be made; nullopt where the list changed,
        // so that the target is drawn again and may or may not be a prepared picture.
        std::optional<bool> waits;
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
        const bool waited = v.Show(row.mode);
        if (row.waits) {
            EXPECT_EQ(waited, *row.waits) << row.what;
        }
        EXPECT_EQ(v.gfl.loads, 0) << row.what << ": nothing is made on the window's thread";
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
    int waited = 0;
    for (int i = 0; i < 5; ++i) {
        waited += v.Show(kRandom) ? 1 : 0;
        ASSERT_TRUE(v.ShowsCurrent());
        order.push_back(v.state.CurrentIndex);
    }
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, (std::vector<std::int32_t>{1, 2, 3, 4, 5})) << "each once per lap";
    EXPECT_EQ(v.session.List.UnshownCount(), 0);
    EXPECT_EQ(waited, 1) << "only the first picture was waited for";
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

TEST(ReadAhead, StepsWhileAPictureLoadsAreDroppedAndLeaveTheLapAlone) {
    // Every picture takes long to make (held at the gate): the command returns at once, the
    // steps pressed meanwhile change nothing, and only the picture that reached the screen is
    // marked shown.
    Viewer v(8);
    v.aheadGfl.gated = true;
    v.navigation.ShowPicture(kRandom);
    EXPECT_TRUE(v.navigation.Loading());
    EXPECT_EQ(v.aheadGfl.made, 0) << "the command waited for its picture";
    EXPECT_EQ(v.state.CurrentIndex, 0) << "an entry is current only once its picture is shown";
    for (int i = 0; i < 2000 && v.aheadGfl.loads == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (const std::uint8_t step : {kRandom, kRandom, kRight, kLeft, kBack, kRandom})
        v.navigation.ShowPicture(step);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(v.aheadGfl.loads, 1) << "the dropped steps asked for nothing";
    EXPECT_EQ(v.aheadGfl.cancelled, 0) << "nor did they cancel the picture under way";
    EXPECT_EQ(v.Marked(), 0);
    v.aheadGfl.gateOpen = true;
    v.Arrive();
    EXPECT_TRUE(v.ShowsCurrent());
    EXPECT_EQ(v.Marked(), 1) << "one picture reached the screen";
    EXPECT_EQ(v.session.List.UnshownCount(), 7);
    EXPECT_EQ(v.gfl.loads, 0);
    // The dropped steps are no history either: Back has nowhere to go.
    EXPECT_TRUE(v.state.ShownBefore.empty());
}

TEST(ReadAhead, WhatComesWhileAPictureLoadsTakesItsPlaceOrRemakesIt) {
    struct Row {
        const char* what;
        std::function<void(Viewer&)> command;
        // The entry that ends on screen: the one under way (0) or this one.
        std::int32_t ends = 0;
    };
    const std::vector<Row> rows = {
        {"a new size: made again for it",
         [](Viewer& v) {
             v.window.client = QSize(160, 100);
             v.navigation.ShowPicture(kReload);
         }},
        {"another view mode: made again for it",
         [](Viewer& v) {
             v.state.ViewMode = 2;
             v.navigation.ShowPicture(kReload);
         }},
        {"a file id typed: it wins",
         [](Viewer& v) {
             v.state.CurrentIndex = 5;
             v.navigation.ShowPicture(kGoto);
         },
         5},
    };
    for (const Row& row : rows) {
        SeedRandom(7);
        Viewer v(8);
        v.aheadGfl.gated = true;
        v.navigation.ShowPicture(kRandom);
        for (int i = 0; i < 2000 && v.aheadGfl.loads == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        row.command(v);
        for (int i = 0; i < 2000 && v.aheadGfl.cancelled == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(v.aheadGfl.cancelled, 1) << row.what << ": the picture no longer wanted";
        v.aheadGfl.gateOpen = true;
        v.Arrive();
        EXPECT_TRUE(v.ShowsCurrent()) << row.what;
        if (row.ends != 0) {
            EXPECT_EQ(v.state.CurrentIndex, row.ends) << row.what;
        }
        // Made for the client area and view mode of now.
        const QSize box = v.state.ViewMode == 0
                              ? v.window.client
                              : QSize(v.window.client.width() / v.state.ViewMode,
                                      v.window.client.height() / v.state.ViewMode);
        EXPECT_LE(v.window.shown.width(), box.width()) << row.what;
        EXPECT_EQ(v.Marked(), 1) << row.what;
    }
}

TEST(ReadAhead, AFailureMadeOnTheOtherThreadIsToldAndDropsTheEntry) {
    Viewer v(3, "bad");
    v.state.RemovePathOnError = true;
    v.Show(kRandom);
    const std::int32_t failed = v.state.CurrentIndex;
    ASSERT_NE(failed, 0);
    EXPECT_NE(v.state.PictureFailure.find("not a picture"), std::string::npos);
    EXPECT_TRUE(v.window.shown.isNull()) << "nothing stays on screen for the commands";
    EXPECT_FALSE(v.session.List.IsLive(failed));
    EXPECT_EQ(v.gfl.loads, 0);
}

TEST(ReadAhead, AnEntryThatLeftWhileItsPictureWasMadeGivesWayToItsNearest) {
    SeedRandom(3);
    Viewer v(6);
    v.aheadGfl.gated = true;
    v.navigation.ShowPicture(kRandom);
    for (int i = 0; i < 2000 && v.aheadGfl.loads == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The target is the one being made: an update finds its file gone meanwhile.
    std::int32_t target = 0;
    for (std::int32_t i = 1; i <= 6; ++i) {
        if (std::hash<std::string>()(v.PathOf(i)) == v.aheadGfl.lastPath)
            target = i;
    }
    ASSERT_NE(target, 0);
    v.session.List.MarkRemoved(target);
    v.session.List.CountLive();
    v.aheadGfl.gateOpen = true;
    v.Arrive();
    EXPECT_NE(v.state.CurrentIndex, target);
    EXPECT_TRUE(v.session.List.IsLive(v.state.CurrentIndex));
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
    EXPECT_TRUE(v.ahead.TakeIfMade(key(3)));
    EXPECT_TRUE(v.ahead.TakeIfMade(key(4)));
    EXPECT_FALSE(v.ahead.TakeIfMade(key(2)));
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
    EXPECT_FALSE(v.ahead.TakeIfMade(key(1)));
    EXPECT_TRUE(v.ahead.TakeIfMade(key(3))) << "the wanted one is made after the cancel";
}

TEST(ReadAhead, APictureThatCannotStopIsLeftToFinishAndTheNextIsMadeBesideIt) {
    // A picture nobody wants any more whose decoder cannot stop: the next one is made at once by
    // another object, one at a time; the first, once done, is dropped.
    testing::TempFolder temp;
    for (const char* name : {"a.png", "b.png", "c.png"})
        temp.MakeFile(name, "x");
    FakeGfl stuck;
    stuck.gated = true;
    stuck.stubborn = true;
    std::vector<FakeGfl*> more;
    std::optional<ReadAhead> ahead;
    ahead.emplace(stuck, [&more]() -> std::unique_ptr<imaging::IGflAx> {
        auto fresh = std::make_unique<FakeGfl>();
        more.push_back(fresh.get());
        return fresh;
    });
    const auto key = [&temp](const char* name) {
        const std::string path = temp.Folder() + name;
        return PictureKey{1, path, 0, QSize(320, 200), platform::StampOf(path)};
    };
    ahead->Prepare({key("a.png")});
    for (int i = 0; i < 2000 && stuck.loads == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ahead->Prepare({key("b.png")});
    std::optional<PreparedPicture> b;
    for (int i = 0; i < 1500 && !b; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        b = ahead->TakeIfMade(key("b.png"));
    }
    EXPECT_TRUE(b && b->made.ok()) << "made beside the stuck one";
    EXPECT_EQ(stuck.made, 0) << "the stuck one was still at work";
    ASSERT_EQ(more.size(), 1u);
    // Stuck again on a second picture nobody wants while the first is still being finished: no
    // third object (memory stays bounded); the next picture waits instead.
    more[0]->gated = true;
    more[0]->stubborn = true;
    ahead->Prepare({key("c.png")});
    for (int i = 0; i < 2000 && more[0]->loads == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ahead->Prepare({key("a.png")});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(more.size(), 1u);
    stuck.gateOpen = true;
    more[0]->gateOpen = true;
    for (int i = 0; i < 1000 && !ahead->Idle(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(ahead->TakeIfMade(key("c.png"))) << "not wanted any more";
    EXPECT_TRUE(ahead->TakeIfMade(key("a.png")));
    ahead.reset();
}

TEST(ReadAhead, TheFirstPictureIsMadeOnceWhileTheWindowIsMade) {
    for (int run = 0; run < 5; ++run) {
        Viewer v(6);
        v.aheadGfl.gated = true;
        v.navigation.PrepareFirst();
        const std::int32_t unshown = v.session.List.UnshownCount();
        v.navigation.ShowPicture(kRandom);
        for (int i = 0; i < 2000 && v.aheadGfl.loads == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(v.aheadGfl.loads, 1) << "made once, not again beside it";
        v.aheadGfl.gateOpen = true;
        v.Arrive();
        EXPECT_TRUE(v.ShowsCurrent());
        EXPECT_EQ(v.session.List.UnshownCount(), unshown - 1);
        EXPECT_EQ(v.session.List.Shown(v.state.CurrentIndex), 1);
        EXPECT_EQ(v.gfl.loads, 0);
    }
}

}  // namespace
}  // namespace korvane
