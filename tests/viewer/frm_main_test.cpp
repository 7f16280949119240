// The main window, offscreen, with the real imaging module and small generated pictures.
#include "app/frm_main.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScreen>
#include <QSettings>
#include <QTime>
#include <QTimer>
#include <QWindow>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/settings.h"
#include "commands/desktop.h"
#include "storage/list_file.h"
#include "storage/list_keeper.h"
#include "support/component.h"
#include "support/file_bytes.h"
#include "support/hostile_corpus.h"
#include "support/list_marks.h"
#include "support/scan_steps.h"
#include "support/temp_folder.h"

namespace korvane {
namespace {

using testing::StepAtFirstReport;
using testing::WaitForTheNextSecond;

// A root with the given pictures in list order ("!" at the start of a name makes a broken file),
// and a loaded main window on it.
class Viewer {
  public:
    // Names are appended straight to the list, without a scan, so entry numbers follow the order
    // of names, from 1. With load false no picture is shown yet, which lets a test set marks and
    // the current entry first. The progress factory serves the walks the store makes; the default
    // one reports nothing.
    explicit Viewer(
        const std::vector<std::string>& names, bool load = true,
        ListFileStore::ProgressFactory progress = [] { return std::make_unique<QuietProgress>(); })
        : store_(std::move(progress)) {
        // Comes first, since the pictures, the list file's path and the window all depend on the
        // root.
        SetRootFolder(session, temp.path().string());
        for (std::string name : names) {
            // A name must not be empty, as its first character is read here.
            const bool broken = name.front() == '!';
            if (broken)
                name.erase(0, 1);
            if (broken) {
                temp.MakeFile(name, "not a picture");
            } else {
                // A name may hold folders, such as "a/x.png", and saving an image does not create
                // them.
                std::filesystem::create_directories((temp.path() / name).parent_path());
                // 64 x 48 fits the 320 x 200 client area unscaled, so tests can work out the
                // label's position from these numbers.
                QImage image(64, 48, QImage::Format_RGB32);
                image.fill(Qt::darkCyan);
                image.save(QString::fromStdString(temp.Folder() + name));
            }
            // The "!" has been cut off by now, so a broken file's entry carries its real name.
            session.List.Append(name);
        }
        keeper_ = std::make_unique<ListKeeper>(session, store_);
        keeper_->PrepareLap();  // as its Open does for the program
        window = std::make_unique<frmMain>(session, *gfl.operator->(), *keeper_);
        window->resize(320, 200);
        if (load)
            window->Load();
        // Loading may give the window another size; the tests compute with 320 x 200, so it is set
        // again.
        window->resize(320, 200);
    }
    // Runs before the members are destroyed, so the window leaves the screen while all it refers
    // to still exists.
    ~Viewer() { window->hide(); }

    std::string Status() const { return window->statusLabel()->text().toStdString(); }
    std::int32_t Current() const { return window->state().CurrentIndex; }
    void Show(std::uint8_t mode) { window->navigation().ShowPicture(mode); }
    // A command as the menu and the keys run it, from its row of the table.
    void Run(Command command, int index = 0) { window->commands().Run(*RowOf(command, index)); }
    // The pointer to member picks the table row whose switch flips that field, so a test names the
    // setting itself and not its menu item.
    void Flip(bool ViewState::*field) { window->commands().Run(*RowOfSwitch(field)); }

    // Declared first and so destroyed last: the folder's files are there until the session and the
    // window are gone.
    testing::TempFolder temp;
    Session session;
    testing::TestComponent gfl;
    std::unique_ptr<frmMain> window;

  private:
    ListFileStore store_;
    std::unique_ptr<ListKeeper> keeper_;
};

class MainWindow : public ::testing::Test {
  protected:
    // A slideshow or view mode stored by one test would otherwise shape the next test's window, so
    // the settings are emptied before a test body makes its viewer.
    void SetUp() override {
        QSettings(QStringLiteral("Korvane"), QStringLiteral("Korvane")).clear();
    }
};

// The viewer has shown one picture by itself on loading, hence [1/3]: one of three live entries
// seen, and too early for "Last file".
TEST_F(MainWindow, FirstPictureAndStatusLine) {
    Viewer v({"a.png", "b.png", "c.png"});
    EXPECT_GE(v.Current(), 1);
    v.Show(kReload);  // in the 320 x 200 client area
    EXPECT_TRUE(v.window->pictureLabel()->isVisible());
    EXPECT_EQ(v.window->pictureLabel()->size(), QSize(64, 48));
    // The picture is centred: (320 - 64) / 2 = 128 from the left and (200 - 48) / 2 = 76 from the
    // top.
    EXPECT_EQ(v.window->pictureLabel()->pos(), QPoint((320 - 64) / 2, (200 - 48) / 2));
    const std::string status = v.Status();
    EXPECT_EQ(status.rfind("#" + std::to_string(v.Current()) + " [1/3] IMG: ", 0), 0u) << status;
    EXPECT_EQ(status.find("Last file"), std::string::npos);
    EXPECT_NE(status.find(" | " + std::string(v.session.List.RelativePath(v.Current()))),
              std::string::npos);
    EXPECT_TRUE(v.window->statusLabel()->isVisible());
}

TEST_F(MainWindow, RightLeftGotoStayAndReload) {
    Viewer v({"a.png", "b.png", "c.png", "d.png"});
    // Setting the index directly moves to an entry without loading it; the step that follows
    // counts from there.
    v.window->state().CurrentIndex = 4;
    v.Show(kRight);
    EXPECT_EQ(v.Current(), 1) << "right from the last wraps to the first";
    v.session.List.MarkRemoved(1);
    // Marking does not stand alone here: the live entries are counted anew so that the navigation
    // sees three of them.
    v.session.List.CountLive();
    v.window->state().CurrentIndex = 2;
    v.Show(kLeft);
    EXPECT_EQ(v.Current(), 4) << "left from the lowest live entry goes to the highest";
    v.window->state().CurrentIndex = 2;  // file id 2 is entry 3 now
    // The goto mode takes its target from CurrentIndex, as a file id counted among the live
    // entries. Live are 2, 3 and 4, so id 2 is the second of these, entry 3.
    v.Show(kGoto);
    EXPECT_EQ(v.Current(), 3);
    v.session.List.MarkRemoved(3);
    v.Show(kStayOrNearest);
    // Entry 3 is gone, so staying means going to the nearest live one, entry 4.
    EXPECT_EQ(v.Current(), 4);
    v.Show(kReload);
    EXPECT_EQ(v.Current(), 4);
    EXPECT_NE(v.Status().find("IMG: "), std::string::npos);
    v.Show(kRight);  // from 4: wraps to 2, the only other live entry
    EXPECT_EQ(v.Current(), 2);
}

TEST_F(MainWindow, OneLiveEntryIsAlreadyLoadedAndNeverEndsALap) {
    Viewer v({"only.png"});
    EXPECT_EQ(v.Current(), 1);
    // With one live entry each of these modes lands on the picture already shown, and the status
    // line says so instead of loading it again.
    for (std::uint8_t mode : {kRandom, kRight, kLeft}) {
        v.Show(mode);
        EXPECT_EQ(v.Status(), "#1 [1/1] Already loaded | only.png");
    }
    v.Show(kReload);
    EXPECT_EQ(v.Status().find("Last file"), std::string::npos);
}

// Loading shows one of three and two random picks show the others, so the second pick is the last
// of the lap.
TEST_F(MainWindow, LapEndsWithLastFileAndTheNextLapDoesNotRepeatIt) {
    Viewer v({"a.png", "b.png", "c.png"});
    v.Show(kRandom);
    v.Show(kRandom);
    EXPECT_NE(v.Status().find(", Last file | "), std::string::npos) << v.Status();
    // The picks are random, so the boundary between laps is crossed twenty times. Each round
    // starts a new lap with the first pick and ends it with the two after it, leaving the next
    // round at a boundary again.
    for (int i = 0; i < 20; ++i) {
        const std::int32_t last = v.Current();
        v.Show(kRandom);  // the first pick of the new lap
        EXPECT_NE(v.Current(), last);
        v.Show(kRandom);
        v.Show(kRandom);
    }
    Viewer two({"a.png", "b.png"});
    // With two entries each second pick starts a lap, so the ten picks cross the boundary several
    // times.
    for (int i = 0; i < 10; ++i) {
        const std::int32_t before = two.Current();
        two.Show(kRandom);
        EXPECT_NE(two.Current(), before) << "two entries: mode 0 always moves to the other";
    }
}

TEST_F(MainWindow, FreshLapRedrawEndsWhenOnlyTheCurrentEntryIsEligible) {
    // A stored UnshownCount that drifted: it says both entries are unshown, but only the current
    // one is. Redrawing "until another entry comes up" would never end.
    Viewer v({"a.png", "b.png"}, false);
    v.session.List.ResetLap();
    v.session.List.MarkShown(2);
    // Set after MarkShown, so that the wrong count stands: two unshown by the counter, while entry
    // 1 alone is unshown by its mark.
    v.session.List.SetUnshownCount(2);
    v.session.List.CountLive();
    v.window->state().CurrentIndex = 1;
    v.Show(kRandom);
    EXPECT_EQ(v.Current(), 1);
    // The first number is the live count less the unshown count, 2 - 2 = 0, as the counter claims.
    // What matters most is that the call returned at all.
    EXPECT_EQ(v.Status(), "#1 [0/2] Already loaded | a.png");
}

TEST_F(MainWindow, ResetAndRebuild) {
    Viewer v({"a.png", "b.png"});
    v.Run(Command::Reset);
    // A reset makes both entries unshown and then shows one, which leaves 1 of 2.
    EXPECT_EQ(v.session.List.UnshownCount(), 1);
    QImage image(10, 10, QImage::Format_RGB32);
    image.fill(Qt::blue);
    image.save(QString::fromStdString(v.temp.Folder() + "new.png"));
    // new.png was added on disk behind the list's back; the rebuild walks the folder and takes it
    // in as the third entry.
    v.Run(Command::Rebuild);
    EXPECT_EQ(v.session.List.EntryCount(), 3);
    EXPECT_EQ(v.session.List.LiveCount(), 3);
    PictureList saved;
    // The rebuild has to reach the disk as well as memory, so the file is read back into a list of
    // its own.
    ASSERT_EQ(ReadListFile(v.session.ListFilePath, saved).refusal, std::nullopt);
    EXPECT_EQ(saved.EntryCount(), 3);
}

TEST_F(MainWindow, BrokenPictureLeavesTheWindowBlackAndIsDropped) {
    Viewer v({"a.png", "!broken.jpg"}, false);
    v.window->state().RemovePathOnError = true;
    // The window was not loaded, so the test brings the lap and the live count into a known state
    // itself.
    v.session.List.ResetLap();
    v.session.List.CountLive();
    v.window->state().CurrentIndex = 1;
    v.Show(kRight);
    // The window stays on the failed entry, though its entry is marked removed below: the status
    // line has to name the file that failed.
    EXPECT_EQ(v.Current(), 2);
    EXPECT_FALSE(v.window->pictureLabel()->isVisible());
    EXPECT_NE(v.Status().find("IMG: "), std::string::npos);
    EXPECT_NE(v.Status().find("ms, Cannot load broken.jpg"), std::string::npos) << v.Status();
    EXPECT_EQ(v.session.List.Removed(2), 1);
    // The entry leaves the live count but keeps its number, so the entries around it are not
    // renumbered.
    EXPECT_EQ(v.session.List.LiveCount(), 1);
}

// Whichever step fails, the file or its decoding once it opened (a JPEG whose header reads but
// whose scans are refused), the window is left empty, never with the picture before: the commands
// act on the picture on screen. Whole pictures and thumbnails alike.
TEST_F(MainWindow, AFailedPictureNeverLeavesTheOneBeforeOnScreen) {
    for (const std::uint8_t viewMode : {std::uint8_t{0}, std::uint8_t{2}}) {
        Viewer v({"a.png", "!scans.jpg", "b.png", "!broken.jpg"}, false);
        const std::vector<std::uint8_t> scans = testing::CraftedJpeg(64, 48, 3, true, 200);
        // Overwrites the broken file made by the viewer with a JPEG that gets past the header, so
        // that the failure comes later, at decoding.
        std::ofstream(v.temp.Folder() + "scans.jpg", std::ios::binary)
            .write(reinterpret_cast<const char*>(scans.data()),
                   static_cast<std::streamsize>(scans.size()));
        v.window->state().ViewMode = viewMode;
        // Failed entries must stay live, or the walk to the right would not visit 1, 2, 3, 4 and 1
        // again.
        v.window->state().RemovePathOnError = false;
        // Starting on the last entry makes the first step wrap to entry 1.
        v.window->state().CurrentIndex = 4;
        struct Step {
            std::int32_t entry;
            const char* failure;  // in the status line; none: the picture is shown
        };
        // Good and failed pictures alternate, so each failure comes right after a picture that was
        // on screen, and each good picture after an empty window.
        for (const Step& step :
             {Step{1, nullptr}, Step{2, "Cannot load scans.jpg"}, Step{3, nullptr},
              Step{4, "Cannot load broken.jpg"}, Step{1, nullptr}}) {
            v.Show(kRight);
            const std::string where = "view mode " + std::to_string(viewMode) + ", entry " +
                                      std::to_string(step.entry) + ": " + v.Status();
            // Stops at the first wrong entry, since the later steps count from it.
            ASSERT_EQ(v.Current(), step.entry) << where;
            EXPECT_EQ(v.window->HasPicture(), step.failure == nullptr) << where;
            if (step.failure != nullptr) {
                EXPECT_NE(v.Status().find(step.failure), std::string::npos) << where;
            }
        }
    }
}

TEST_F(MainWindow, NoLiveEntriesShowNoImages) {
    Viewer v({});
    // Entry numbers start at 1, so 0 stands for no current picture, and the status line names the
    // root in place of a file.
    EXPECT_EQ(v.Current(), 0);
    EXPECT_EQ(v.Status(), "No images | " + v.session.RootFolder);
    EXPECT_FALSE(v.window->pictureLabel()->isVisible());
}

TEST_F(MainWindow, SettingsWithOddStoredValues) {
    // Stored values need not be in the form the program writes: "0" counts as off, "maybe" is no
    // truth value and leaves the default, and "2.5" is cut to 2.
    Settings::Write("cfgShowMsg", "0");
    Settings::Write("AlertLast", "maybe");
    Settings::Write("ViewMode", "2.5");
    Settings::Write("cfgAutoClr", "False");
    {
        Viewer v({"a.png", "b.png"});
        EXPECT_FALSE(v.window->statusLabel()->isVisible());
        EXPECT_TRUE(v.window->state().AlertLastFile);
        EXPECT_EQ(v.window->state().ViewMode, 2);
        EXPECT_FALSE(v.window->state().RemovePathOnError);
        EXPECT_FALSE(v.window->state().RandomAfterDelete);
        v.Flip(&ViewState::ShowMessages);
        EXPECT_TRUE(v.window->statusLabel()->isVisible());
        // The switch writes its own spelling, so the odd "0" is replaced by "True" at the first
        // change.
        EXPECT_EQ(Settings::Read("cfgShowMsg"), "True");
    }
    Settings::Write("ViewMode", "300");
    Viewer v({"a.png"});
    // 300 is no view mode, so the window falls back to mode 0.
    EXPECT_EQ(v.window->state().ViewMode, 0);
}

TEST_F(MainWindow, ViewModeIsStoredAndReloads) {
    Viewer v({"big.png"});
    QImage big(1000, 1000, QImage::Format_RGB32);
    big.fill(Qt::red);
    // Replaces the small picture under the same name; the reload has to read the file again to see
    // it.
    big.save(QString::fromStdString(v.temp.Folder() + "big.png"));
    v.Show(kReload);
    // The height decides: 1000 x 1000 into 320 x 200 gives a factor of 200 / 1000, so 200 x 200.
    EXPECT_EQ(v.window->pictureLabel()->size(), QSize(200, 200)) << "view mode 0: reduced to fit";
    v.Run(Command::ViewMode, 2);
    EXPECT_EQ(Settings::Read("ViewMode"), "2");
    // Half of 320 x 200 is 160 x 100, and a square picture fits into that as 100 x 100.
    EXPECT_EQ(v.window->pictureLabel()->size(), QSize(100, 100))
        << "a thumbnail of half the client area";
    // A value the program would not write itself: if it is still there after the command, nothing
    // was stored.
    Settings::Write("ViewMode", "marker");
    v.Run(Command::ViewMode, 2);
    EXPECT_EQ(Settings::Read("ViewMode"), "marker") << "the active mode again: nothing stored";
}

TEST_F(MainWindow, LastFileBoxOnlyPastTenLiveEntries) {
    std::vector<std::string> names;
    // Eleven is the smallest count past ten. One picture is shown on loading, so the tenth pick, i
    // == 9, is the last of the lap.
    for (int i = 0; i < 11; ++i)
        names.push_back(std::to_string(i) + ".png");
    Viewer v(names);
    int boxes = 0;
    for (int i = 0; i < 10; ++i) {
        if (i == 9) {
            // The box blocks ShowPicture in an event loop of its own, so the answer is queued
            // beforehand and runs inside that loop. Without it the test would hang on the box.
            QTimer::singleShot(0, [&boxes, &v] {
                if (auto* box = v.window->findChild<QMessageBox*>(); box && box->isVisible()) {
                    ++boxes;
                    EXPECT_EQ(box->text(), "Last file reached     ");
                    EXPECT_EQ(box->windowTitle(), "Lap reset");
                    box->accept();
                }
            });
        }
        v.Show(kRandom);
    }
    // The count rises inside the callback, so a box that did not appear leaves it at 0.
    EXPECT_EQ(boxes, 1);
}

// The end of a lap's box and the About box: each holds the viewer, and the viewer hands them its
// keys (a compositor may leave the keys with the full-screen window under a box).
TEST_F(MainWindow, ABoxTakesTheViewersKeysWhenTheCompositorLeavesThemThere) {
    std::vector<std::string> names;
    for (int i = 0; i < 11; ++i)
        names.push_back(std::to_string(i) + ".png");
    Viewer v(names);
    // One picture on loading and nine here make ten of eleven, so the next random pick ends the
    // lap and opens the first row's box.
    for (int i = 0; i < 9; ++i)
        v.Show(kRandom);
    // Through the window, as the window system delivers keys (a window blocked by a modal box
    // never hears them).
    const auto key = [&v](QEvent::Type type, int code) {
        QKeyEvent event(type, code, Qt::NoModifier);
        QApplication::sendEvent(v.window->windowHandle(), &event);
    };
    struct Row {
        const char* title;
        const char* text;
        int closes;  // the key that closes it
        std::function<void()> open;
    };
    for (const Row& row :
         {Row{"Lap reset", "Last file reached     ", Qt::Key_Return,
              [&v] { v.Show(kRandom); }},  // the last of the lap
          Row{kAboutTitle, kAboutText, Qt::Key_Escape, [&v] { v.Run(Command::About); }}}) {
        // Both flags start at the failing value, so a callback that finds no box, or does not run,
        // fails the test.
        bool open = false;
        bool stillOpen = true;
        std::int32_t during = 0;
        // Queued before the box is opened, and run by the box's event loop while row.open() below
        // is still waiting.
        QTimer::singleShot(0, [&] {
            auto* box = v.window->findChild<QMessageBox*>();
            open = box != nullptr && box->isVisible() && box->windowTitle() == row.title &&
                   box->text() == row.text;
            during = v.Current();
            key(QEvent::KeyPress, Qt::Key_Right);  // no command while the box shows
            key(QEvent::KeyRelease, Qt::Key_Right);
            // Keeps the entry number if Right changed nothing and becomes -1 if a command ran;
            // entry numbers are not negative, so -1 cannot be mistaken for one.
            during = v.Current() == during ? during : -1;
            // The release of the key that opened it (Enter on the menu's item) is not its own.
            key(QEvent::KeyRelease, row.closes);
            // A release without its press must not close the box, or the key that opened it would
            // also dismiss it.
            open = open && box->isVisible();
            key(QEvent::KeyPress, row.closes);
            key(QEvent::KeyRelease, row.closes);
            stillOpen = box != nullptr && box->isVisible();
            if (stillOpen)
                box->accept();  // not to hang the test
        });
        // Returns when the box has closed, so the checks below see what the callback found.
        row.open();
        EXPECT_TRUE(open) << row.title;
        EXPECT_NE(during, -1) << "Right ran while the box showed: " << row.title;
        EXPECT_FALSE(stillOpen) << "the viewer's key did not close the box: " << row.title;
    }
}

TEST_F(MainWindow, ZoomStepFillsTheClientAreaWithTheMiddle) {
    Viewer v({"a.png"});
    ASSERT_TRUE(v.window->pictureLabel()->isVisible());
    v.Run(Command::Zoom);
    // 64 x 48 leaves a border on all sides unzoomed; after one step the label covers the whole
    // client area.
    EXPECT_EQ(v.window->pictureLabel()->geometry(), v.window->rect());
    v.Run(Command::Zoom);  // again, deeper
    EXPECT_EQ(v.window->pictureLabel()->geometry(), v.window->rect());
    // The zoom belongs to the picture on screen, not to the window: loading again brings back the
    // plain size.
    v.Show(kReload);
    EXPECT_EQ(v.window->pictureLabel()->size(), QSize(64, 48))
        << "the next picture is shown afresh";
}

TEST_F(MainWindow, SlideshowChoices) {
    Viewer v({"a.png", "b.png", "c.png"});
    QTimer* timer = v.window->slideTimer();
    Slideshow& show = v.window->slideshow();
    // The argument is an index into the choices and not a number of seconds: choice 3 is 3
    // seconds, while choice 4 is 5 seconds in the tests below.
    show.SetSlideshow(3);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 3000);
    EXPECT_EQ(v.window->state().SlideInterval, 3000);
    EXPECT_NE(v.Status().find("Next slide in 3s | "), std::string::npos) << v.Status();
    EXPECT_EQ(Settings::Read("cfgSlideShow"), "3");
    // A value no choice would write, to show below that a repeated choice stores nothing.
    Settings::Write("cfgSlideShow", "marker");
    show.SetSlideshow(3);  // the choice applied last: nothing at all
    EXPECT_EQ(Settings::Read("cfgSlideShow"), "marker");
    // Choice 8 takes a random interval, so its limits of 1 and 20 seconds are tried twenty times.
    // Switching off in between is needed because the same choice twice in a row does nothing.
    for (int i = 0; i < 20; ++i) {
        show.SetSlideshow(8);
        EXPECT_GE(timer->interval(), 1000);
        EXPECT_LE(timer->interval(), 20000);
        show.SetSlideshow(0);
    }
    EXPECT_FALSE(timer->isActive());
    EXPECT_NE(v.Status().find("Next slide: disabled | "), std::string::npos) << v.Status();
    EXPECT_EQ(Settings::Read("cfgSlideShow"), "0");
    // The status is off but the stored number stays 7, so reading the setting back does not turn
    // it into 0.
    show.SetSlideshow(7);  // no interval's index: off, and written back as it is
    EXPECT_EQ(v.window->state().SlideInterval, 0);
    EXPECT_EQ(Settings::Read("cfgSlideShow"), "7");
}

TEST_F(MainWindow, SlideshowTicksOnlyInFrontAndOutsideFileIdEntry) {
    Viewer v({"a.png", "b.png", "c.png"});
    v.window->slideshow().SetSlideshow(8);
    v.window->activateWindow();
    // The offscreen platform has no user to bring a window to the front, so the test makes it the
    // active one itself.
    QApplication::setActiveWindow(v.window.get());
    ASSERT_TRUE(v.window->IsForeground());
    const std::int32_t before = v.Current();
    v.window->state().GotoActive = true;
    // Tick is called directly, as the timer would, so the test need not wait out a random
    // interval.
    v.window->slideshow().Tick();
    EXPECT_EQ(v.Current(), before);
    v.window->state().GotoActive = false;
    v.window->slideshow().Tick();
    EXPECT_NE(v.Current(), before);
    // A tick that showed a picture has to start the timer for the next one, as each countdown is
    // started anew.
    EXPECT_TRUE(v.window->slideTimer()->isActive())
        << "the countdown starts again after the picture";
    EXPECT_NE(v.Status().find("Next slide in "), std::string::npos) << v.Status();

    QWidget other;
    other.show();
    // With another window active the viewer is no longer in front, so this tick must leave the
    // picture alone.
    QApplication::setActiveWindow(&other);
    const std::int32_t shown = v.Current();
    v.window->slideshow().Tick();
    EXPECT_EQ(v.Current(), shown) << "another window in front";
}

TEST_F(MainWindow, StoredSlideshowStartsWithTheWindow) {
    // Choice 4 means 5000 ms. The window picks it up while loading, without a call to
    // SetSlideshow.
    Settings::Write("cfgSlideShow", "4");
    Viewer v({"a.png", "b.png"});
    EXPECT_EQ(v.window->slideTimer()->interval(), 5000);
    EXPECT_TRUE(v.window->slideTimer()->isActive());
    Settings::Write("cfgSlideShow", "x");
    Viewer off({"a.png", "b.png"});
    EXPECT_FALSE(off.window->slideTimer()->isActive());
    // A value that cannot be read turns the slideshow off but is not overwritten.
    EXPECT_EQ(Settings::Read("cfgSlideShow"), "x");
}

TEST_F(MainWindow, WindowModesToggleBackToTheCentredWindow) {
    Viewer v({"a.png"});
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(v.window->windowTitle(), "Korvane");
    // Moved and shrunk on purpose: leaving full screen goes to the standard centred window, not
    // back to this one.
    v.window->move(3, 4);  // whatever the user did meanwhile
    v.window->resize(100, 100);
    v.Flip(&ViewState::IsFullScreen);
    EXPECT_TRUE(v.window->windowState() & Qt::WindowFullScreen);
    EXPECT_EQ(v.window->windowTitle(), "");
    EXPECT_EQ(Settings::Read("FullScreen"), "True");
    v.Flip(&ViewState::IsFullScreen);
    const QRect windowed = v.window->geometry();
    // The standard window is 72 percent of the screen in both directions, with the fraction of a
    // pixel cut off.
    EXPECT_EQ(windowed.width(), static_cast<int>(screen.width() * 0.72));
    EXPECT_GT(windowed.height(), static_cast<int>(screen.height() * 0.72)) << "plus a title bar";
    // The centre of an even width falls between two pixels, so one pixel of difference is allowed.
    EXPECT_LE(std::abs(windowed.center().x() - screen.center().x()), 1);
    EXPECT_LE(std::abs(windowed.center().y() - screen.center().y()), 1);
    EXPECT_EQ(v.window->windowTitle(), "Korvane");
    EXPECT_EQ(Settings::Read("FullScreen"), "False");
    EXPECT_EQ(v.Current(), 1);
    v.Flip(&ViewState::IsFullScreen);
    v.Flip(&ViewState::IsFullScreen);
    // A second round trip must end on the same rectangle, so the title bar's height is not added
    // again each time.
    EXPECT_EQ(v.window->geometry(), windowed);
}

TEST_F(MainWindow, AResizeLaysTheSamePictureOutAgain) {
    Viewer v({"a.png"});
    QImage large(640, 480, QImage::Format_RGB32);
    large.fill(Qt::darkCyan);
    // The larger picture replaces the small one so that its size on screen depends on the window.
    ASSERT_TRUE(large.save(QString::fromStdString(v.temp.Folder() + "a.png")));
    v.Show(kReload);
    // Scaled by 200 / 480 to fit the height: 640 * 200 / 480 = 266.7, rounded to 267.
    EXPECT_EQ(v.window->pictureLabel()->size(), QSize(267, 200));
    // The window manager's resizes come in bursts; the picture follows once they settle.
    for (int w : {330, 360, 400})
        v.window->resize(w, 300);
    // The new layout waits for the burst to end, so events have to run for a while; 300 ms is long
    // enough for that delay.
    QEventLoop settle;
    QTimer::singleShot(300, &settle, &QEventLoop::quit);
    settle.exec();
    // 400 / 640 and 300 / 480 are both 0.625, so the picture fills the final size exactly. A
    // layout made for 330 or 360 would show here.
    EXPECT_EQ(v.window->pictureLabel()->geometry(), QRect(0, 0, 400, 300));
    EXPECT_EQ(v.Current(), 1);
}

TEST_F(MainWindow, KeyEventsOfTheRealWindow) {
    Viewer v({"a.png", "b.png", "c.png"});
    v.window->activateWindow();
    QApplication::setActiveWindow(v.window.get());
    ASSERT_TRUE(v.window->IsForeground());
    // Sends a key event to the window widget itself. The repeat flag marks the events a held key
    // produces, which the window must tell from a real release.
    const auto send = [&v](QEvent::Type type, int key, Qt::KeyboardModifiers modifiers,
                           bool repeat = false) {
        QKeyEvent event(type, key, modifiers, QString(), repeat);
        QApplication::sendEvent(v.window.get(), &event);
    };
    const std::int32_t first = v.Current();
    // Space held down: repeated presses and releases flagged as repeats, then the real release.
    send(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    send(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, true);
    send(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, true);
    // Neither the presses nor the repeated release runs the command; that waits for the real
    // release below.
    EXPECT_EQ(v.Current(), first);
    send(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
    const std::int32_t second = v.Current();
    EXPECT_NE(second, first) << "one new picture, on release";
    // The keypad's 3 is not the main row's 3 (an unpaired release does nothing).
    send(QEvent::KeyPress, Qt::Key_3, Qt::KeypadModifier);
    send(QEvent::KeyRelease, Qt::Key_3, Qt::NoModifier);
    // The last code is still that of the keypad press: the release of the other 3 does not pair
    // with it.
    EXPECT_EQ(v.window->state().LastKeyCode, 99);
    // Right arrow: the next live entry.
    send(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    send(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
    // The next of three entries with wrapping: from 1 to 2, from 2 to 3, and from 3 to 3 % 3 + 1 =
    // 1.
    EXPECT_EQ(v.Current(), second % 3 + 1);
}

// Answers the next modal message box and records its text.
void AnswerNextBox(std::string& text) {
    // Has to be called before the command that opens the box, since that command blocks until the
    // box closes. The text is held by reference, so it must outlive the box; if no message box is
    // up when the timer fires, the text stays as it was.
    QTimer::singleShot(0, [&text] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            text = box->text().toStdString();
            box->accept();
        }
    });
}

TEST_F(MainWindow, RecycleDropsTheEntryAndShowsTheNext) {
    Viewer v({"a.png", "b.png", "c.png", "d.png", "e.png"});
    v.window->state().CurrentIndex = 3;
    // Takes the current entry's file to the trash, marks the entry removed and moves on. Numbers
    // do not shift, so after entry 3 comes entry 4.
    v.Run(Command::Recycle);
    EXPECT_FALSE(std::filesystem::exists(v.temp.path() / "c.png"));
    // The trash lies below the data folder named in the environment, so the test sees where the
    // file went without touching the user's own trash.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(std::getenv("XDG_DATA_HOME")) /
                                        "Trash/files/c.png"));
    EXPECT_EQ(v.session.List.Removed(3), 1);
    EXPECT_EQ(v.Current(), 4) << "the entry that was fourth";
    v.window->state().CurrentIndex = 5;
    v.Run(Command::Recycle);
    EXPECT_EQ(v.Current(), 4) << "after the last live entry: the nearest before it";
    // No file is left to move, yet the entry must still leave the lap, or it would keep coming up.
    std::filesystem::remove(v.temp.path() / "a.png");  // gone outside the viewer
    v.window->state().CurrentIndex = 1;
    v.Run(Command::Recycle);
    EXPECT_EQ(v.session.List.Removed(1), 1);
    // The next live entry after 1: entries 2 and 4 are left.
    EXPECT_EQ(v.Current(), 2);
}

TEST_F(MainWindow, FailedTrashChangesNothing) {
    Viewer v({"a.png", "b.png"});
    v.window->slideshow().SetSlideshow(3);
    // Replaces the real trash by one that refuses: no place, just a reason, which must turn up in
    // the status line.
    v.window->fileActions().SetTrash([](const std::string&) {
        return platform::TrashResult{std::nullopt, "no trash here"};
    });
    v.window->state().CurrentIndex = 1;
    v.Run(Command::Recycle);
    EXPECT_TRUE(std::filesystem::exists(v.temp.path() / "a.png")) << "nothing is deleted for good";
    EXPECT_EQ(v.session.List.Removed(1), 0);
    EXPECT_EQ(v.Current(), 1);
    EXPECT_TRUE(v.window->slideTimer()->isActive()) << "the timer is re-armed";
    EXPECT_NE(v.Status().find("Not sent to the trash: no trash here"), std::string::npos)
        << v.Status();
}

TEST_F(MainWindow, TheTrashTakesNamesAsBytesNeverAnotherFile) {
    // "a\xFF.png" is no UTF-8; as text it reads as "a\uFFFD.png", whose UTF-8 names the second
    // file. A trash that took names as text would send the second to the trash for the first.
    Viewer v({"one.png", "two.png"});
    const std::string lossy = "a\xFF.png", lookalike = "a\xEF\xBF\xBD.png";
    // The files are renamed on disk after the viewer has made them, because the names have to keep
    // their exact bytes.
    std::filesystem::rename(v.temp.path() / "one.png", v.temp.path() / lossy);
    std::filesystem::rename(v.temp.path() / "two.png", v.temp.path() / lookalike);
    // A list of its own, built with the byte names and handed over whole, in place of the old
    // names, which no longer exist.
    PictureList list;
    list.Append(lossy);
    list.Append(lookalike);
    list.CountLive();
    list.ResetLap();
    v.session.List.ReplaceWith(std::move(list));
    std::vector<std::string> trashed;
    // The real trash still does the work; the wrapper notes where each file ended up, so that the
    // name can be compared byte by byte.
    v.window->fileActions().SetTrash([&trashed](const std::string& path) {
        const platform::TrashResult result = platform::MoveToTrash(path);
        if (result.ok())
            trashed.push_back(result.place->trashed);
        return result;
    });
    v.window->state().CurrentIndex = 1;
    v.Run(Command::Recycle);
    ASSERT_EQ(trashed.size(), 1u) << v.Status();
    EXPECT_EQ(trashed[0].substr(trashed[0].rfind('/') + 1), lossy) << "the name's own bytes";
    EXPECT_FALSE(std::filesystem::exists(v.temp.path() / lossy));
    EXPECT_TRUE(std::filesystem::exists(v.temp.path() / lookalike)) << "never the other file";
    EXPECT_EQ(v.session.List.Removed(1), 1);
    EXPECT_EQ(v.session.List.Removed(2), 0);

    // The lookalike has to work too, now that it is recycled on purpose and not by mistake.
    v.window->state().CurrentIndex = 2;
    v.Run(Command::Recycle);
    ASSERT_EQ(trashed.size(), 2u) << v.Status();
    EXPECT_FALSE(std::filesystem::exists(v.temp.path() / lookalike));
    EXPECT_EQ(v.session.List.Removed(2), 1);
    for (const std::string& file : trashed)
        std::filesystem::remove(file);  // the test's trash is the build tree's
}

TEST_F(MainWindow, RandomAfterDeleteDecidesWhatFollows) {
    // a and b are shown and c is not: stepping on finds b (modes 5 and 1), a random pick can only
    // find c.
    for (const bool random : {false, true}) {
        for (const char* action : {"recycle", "move", "copy"}) {
            // Left unloaded, since loading would show a picture and change the marks this case
            // depends on.
            Viewer v({"a.png", "b.png", "c.png"}, false);
            v.window->state().RandomAfterDelete = random;
            v.session.List.ResetLap();
            v.session.List.MarkShown(1);
            v.session.List.MarkShown(2);
            v.session.List.CountLive();
            v.window->state().CurrentIndex = 1;
            if (std::string(action) == "recycle")
                v.window->fileActions().RecycleCurrent(true, true);
            if (std::string(action) == "move")
                v.window->fileActions().StashCurrent(false);
            if (std::string(action) == "copy")
                v.window->fileActions().StashCurrent(true);
            // Six cases, three actions with the setting off and on. Stepping on goes from 1 to 2
            // though b was seen already; a random pick has to find the unshown entry, 3.
            EXPECT_EQ(v.Current(), random ? 3 : 2) << action << " random " << random;
        }
    }
}

TEST_F(MainWindow, StashMovesCopiesAndRefusesANameThatExists) {
    // Two pictures with the same file name in different folders: the stasis folder is flat, so the
    // second collides with the first.
    Viewer v({"a/x.png", "b/x.png", "c.png"});
    v.window->slideshow().SetSlideshow(4);
    v.window->state().CurrentIndex = 1;
    v.Run(Command::MoveToStasis);
    EXPECT_TRUE(std::filesystem::exists(v.temp.path() / "__stasis/x.png"));
    EXPECT_FALSE(std::filesystem::exists(v.temp.path() / "a/x.png"));
    EXPECT_EQ(v.session.List.Removed(1), 1);
    EXPECT_EQ(v.Current(), 2);
    EXPECT_TRUE(v.window->slideTimer()->isActive());

    std::string text;
    // Queued before the command, because the command does not return while the box is open.
    AnswerNextBox(text);
    v.Run(Command::MoveToStasis);  // b/x.png: the name is taken
    EXPECT_EQ(text, "Filename exists:\n\n" + v.temp.Folder() + "__stasis/x.png");
    EXPECT_TRUE(std::filesystem::exists(v.temp.path() / "b/x.png"));
    // A refused move keeps both the file and its entry, so the picture stays in the lap.
    EXPECT_EQ(v.session.List.Removed(2), 0);
    EXPECT_TRUE(v.window->slideTimer()->isActive()) << "the slideshow goes on after the box";

    // Copies have a folder of their own, where the name is still free, so the same picture that
    // could not be moved can be copied.
    v.window->fileActions().StashCurrent(true);  // a copy into __stasis_back
    EXPECT_TRUE(std::filesystem::exists(v.temp.path() / "__stasis_back/x.png"));
    EXPECT_TRUE(std::filesystem::exists(v.temp.path() / "b/x.png"));
    // A copy leaves the original in place, and so its entry stays live.
    EXPECT_EQ(v.session.List.Removed(2), 0);
    EXPECT_EQ(v.Current(), 3) << "the next live entry to the right";
}

TEST_F(MainWindow, UndoPutsEachFileActionBackSeveralDeep) {
    Viewer v({"a.png", "b.png", "c.png", "d.png"});
    const auto bytes = [&v](const std::string& name) {
        return testing::Slurp(v.temp.Folder() + name);
    };
    // The contents are kept, not just the names, so that undo is checked to bring back the same
    // bytes.
    const std::vector<std::vector<std::uint8_t>> before{bytes("a.png"), bytes("b.png"),
                                                        bytes("c.png")};
    for (std::int32_t i = 1; i <= 3; ++i)
        v.session.List.MarkShown(i);  // as seen before the actions
    // Taken after the marks are set and before the first action: this is the state three undos
    // have to reach again.
    const auto marks = testing::Dump(v.session.List);
    const std::int32_t unshown = v.session.List.UnshownCount();
    PopupMenu& menu = v.window->popup();
    menu.Update();
    EXPECT_FALSE(menu.item("mnuUndo")->isEnabled()) << "nothing to undo yet";

    // Each action in turn, the caption naming the last.
    struct Row {
        std::int32_t entry;
        Command command;
        std::string caption;
    };
    for (const Row& row : {Row{1, Command::Recycle, "Undo move to recycle"},
                           Row{2, Command::MoveToStasis, "Undo move to \\stasis"},
                           Row{3, Command::CopyToStasisBack, "Undo copy to \\stasis_back"}}) {
        // Each action steps on to another picture, so the entry is set again before each one.
        v.window->state().CurrentIndex = row.entry;
        v.Run(row.command);
        menu.Update();
        EXPECT_TRUE(menu.item("mnuUndo")->isEnabled());
        EXPECT_EQ(menu.item("mnuUndo")->text().toStdString(), row.caption);
    }
    EXPECT_FALSE(std::filesystem::exists(v.temp.path() / "a.png"));
    EXPECT_FALSE(std::filesystem::exists(v.temp.path() / "b.png"));
    EXPECT_TRUE(std::filesystem::exists(v.temp.path() / "__stasis_back/c.png"));

    // Back, last first: the copy removed, the moves reversed, the marks as before, each shown.
    for (const std::int32_t entry : {3, 2, 1}) {
        // The actions are undone in reverse order: entry 3's copy first, then the move of 2, then
        // the recycling of 1, with each entry becoming the current picture.
        v.Run(Command::Undo);
        EXPECT_EQ(v.Current(), entry);
    }
    EXPECT_EQ(bytes("a.png"), before[0]);
    EXPECT_EQ(bytes("b.png"), before[1]);
    EXPECT_FALSE(std::filesystem::exists(v.temp.path() / "__stasis_back/c.png"));
    EXPECT_FALSE(std::filesystem::exists(v.temp.path() / "__stasis/b.png"));
    // Showing the pictures again during the undos must not alter the marks: they match the state
    // before the first action.
    EXPECT_EQ(testing::Dump(v.session.List), marks);
    EXPECT_EQ(v.session.List.UnshownCount(), unshown);
    EXPECT_EQ(v.session.List.LiveCount(), 4);
    menu.Update();
    EXPECT_FALSE(menu.item("mnuUndo")->isEnabled());
    EXPECT_EQ(menu.item("mnuUndo")->text(), "Undo");
    // Ctrl+Z once more: nothing is left, and the status line says so.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Z, Qt::ControlModifier);
    v.window->activateWindow();
    // Both the press and the release are sent, since a key's command runs when the key is
    // released.
    QApplication::sendEvent(v.window.get(), &press);
    QApplication::sendEvent(v.window.get(), &release);
    EXPECT_NE(v.Status().find("] Nothing to undo | "), std::string::npos) << v.Status();
}

TEST_F(MainWindow, UndoNeverOverwritesAndIsForgottenByARebuild) {
    Viewer v({"a.png", "b.png"});
    v.window->state().CurrentIndex = 1;
    v.Run(Command::Recycle);
    std::ofstream(v.temp.Folder() + "a.png") << "another a.png";  // its place taken meanwhile
    std::string text;
    AnswerNextBox(text);
    v.Run(Command::Undo);
    // The new file at the old place wins: undo stops with a message and touches neither file.
    EXPECT_EQ(text, "Cannot undo: " + v.temp.Folder() + "a.png is taken");
    // "another a.png" is 13 bytes long, so the size tells whether the newcomer was overwritten.
    EXPECT_EQ(testing::Slurp(v.temp.Folder() + "a.png").size(), 13u) << "left as it was";
    EXPECT_EQ(v.session.List.Removed(1), 1);
    // A refused undo stays the next one to undo, so it can be tried again once the place is free.
    EXPECT_EQ(v.window->state().UndoWhat, "move to recycle") << "still there to undo";

    // Once the place is free again, it works; a copy changed since is not removed.
    std::filesystem::remove(v.temp.path() / "a.png");
    v.Run(Command::Undo);
    EXPECT_TRUE(std::filesystem::exists(v.temp.path() / "a.png"));
    EXPECT_EQ(v.session.List.Removed(1), 0);
    v.window->state().CurrentIndex = 2;
    v.Run(Command::CopyToStasisBack);
    // The copy has grown since it was made, so removing it would lose an edit.
    std::ofstream(v.temp.Folder() + "__stasis_back/b.png", std::ios::app) << "edited";
    AnswerNextBox(text);
    v.Run(Command::Undo);
    EXPECT_NE(text.find("is no longer the copy made"), std::string::npos) << text;
    EXPECT_TRUE(std::filesystem::exists(v.temp.path() / "__stasis_back/b.png"));

    // A rebuild makes the list anew, and the entry numbers that the undo steps rely on may no
    // longer fit, so the steps go.
    v.Run(Command::Rebuild);
    EXPECT_EQ(v.window->state().UndoWhat, "");
    // No answer is queued this time: a box here would block the test.
    v.Run(Command::Undo);  // nothing: no box
    EXPECT_TRUE(std::filesystem::exists(v.temp.path() / "__stasis_back/b.png"));
}

TEST_F(MainWindow, FileActionsDoNothingWithoutLiveEntries) {
    Viewer v({"a.png"});
    // The file still exists and is still the current entry; it is the live count of 0 that must
    // stop the actions.
    v.session.List.MarkRemoved(1);
    v.session.List.CountLive();
    v.window->state().CurrentIndex = 1;
    v.Run(Command::Recycle);
    v.Run(Command::MoveToStasis);
    EXPECT_TRUE(std::filesystem::exists(v.temp.path() / "a.png"));
    EXPECT_FALSE(std::filesystem::exists(v.temp.path() / "__stasis"));
}

TEST_F(MainWindow, DroppedFolderBecomesTheRootAndTheSlideshowRunsOn) {
    Viewer v({"a.png", "b.png"});
    v.window->slideshow().SetSlideshow(3);
    // Copied before the change, which gives the session the new root's list file.
    const std::string oldList = v.session.ListFilePath;
    testing::TempFolder other;
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    image.save(QString::fromStdString(other.Folder() + "new.png"));

    v.window->ChangeRoot(other.path().string());
    EXPECT_EQ(v.session.RootFolder, other.Folder());
    PictureList saved;
    ASSERT_EQ(ReadListFile(oldList, saved).refusal, std::nullopt) << "the old root's lap is saved";
    // One of the old root's two pictures was seen on loading, and the change of root saved just
    // that state.
    EXPECT_EQ(saved.UnshownCount(), 1);
    EXPECT_EQ(v.session.List.EntryCount(), 1);
    EXPECT_EQ(v.Current(), 1);
    EXPECT_NE(v.Status().find("| new.png"), std::string::npos) << v.Status();
    EXPECT_TRUE(v.window->slideTimer()->isActive());
    // The running slideshow carries over with its interval: choice 3, 3000 ms.
    EXPECT_EQ(v.window->slideTimer()->interval(), 3000);

    v.window->ChangeRoot(other.Folder() + "new.png");  // a file: the program's own folder
    EXPECT_EQ(v.session.RootFolder, ProgramFolder());
}

// Handles events until the status line says text, for five seconds at the most.
bool WaitForStatus(const Viewer& v, const std::string& text) {
    // The text must not be in the status line already, or the wait ends before anything has
    // happened. Events are handled in short turns, so that timers and a walk in progress can move
    // on between two looks.
    QElapsedTimer waited;
    waited.start();
    while (v.Status().find(text) == std::string::npos && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return v.Status().find(text) != std::string::npos;
}

TEST_F(MainWindow, AnotherRootsPictureIsShownWhateverNumberTheOldOneHad) {
    // On screen: entry 2 of the old root. The new root's only picture of the lap left is its
    // entry 2, another file: it is shown and marked, never taken for the picture on screen.
    Viewer v({"a.png", "b.png", "c.png"});
    // Brings the old root's window to entry 2, the same number the new root's picture will have.
    while (v.Current() != 2)
        v.Show(kRight);
    testing::TempFolder other;
    for (const char* name : {"x.png", "y.png", "z.png"}) {
        QImage image(64, 48, QImage::Format_RGB32);
        // Another colour than the dark cyan of the old root's pictures, so that the pixels tell
        // which root the picture on screen comes from.
        image.fill(QColor(200, 40, 90));
        image.save(QString::fromStdString(other.Folder() + name));
    }
    {
        Session built;
        QuietProgress progress;
        SetRootFolder(built, other.path().string());
        ASSERT_TRUE(RebuildList(built, progress).complete);
        // Entries 1 and 3 count as seen, so entry 2 is the one picture a random pick can find when
        // the root is opened.
        built.List.ResetLap();
        built.List.MarkShown(1);
        built.List.MarkShown(3);
        // The answer is empty on success, which is why the check is for false.
        ASSERT_FALSE(SaveListFile(built, TakeFromOther::Everything));
    }
    // Without this a walk might run after opening and put its news in the status line.
    Settings::WriteBoolean(setting_key::kUpdateAtStart, false);
    v.window->ChangeRoot(other.path().string());
    EXPECT_EQ(v.Current(), 2);
    EXPECT_EQ(v.session.List.Shown(2), 1) << v.Status();
    // If the window compared just the entry numbers, 2 and 2, it would say this and keep the old
    // root's picture.
    EXPECT_EQ(v.Status().find("Already loaded"), std::string::npos) << v.Status();
    const QImage shown = v.window->pictureLabel()->pixmap().toImage();
    ASSERT_FALSE(shown.isNull());
    // Near two opposite corners and in the middle, one or two pixels in from the edge: the whole
    // area has to be the new picture.
    for (const QPoint at : {QPoint(1, 1), QPoint(shown.width() / 2, shown.height() / 2),
                            QPoint(shown.width() - 2, shown.height() - 2)}) {
        EXPECT_EQ(QColor(shown.pixel(at)), QColor(200, 40, 90)) << "the new root's picture";
    }
}

TEST_F(MainWindow, NewPicturesJoinTheLapOfARootOpenedFromItsListFile) {
    Viewer v({"a.png", "b.png"});
    testing::TempFolder other;
    const auto picture = [&other](const std::string& name) {
        QImage image(30, 20, QImage::Format_RGB32);
        image.fill(Qt::yellow);
        image.save(QString::fromStdString(other.Folder() + name));
    };
    picture("old1.png");
    picture("old2.png");
    picture("old3.png");
    {
        Session built;  // its list file, two of its pictures seen
        QuietProgress progress;
        SetRootFolder(built, other.path().string());
        ASSERT_TRUE(RebuildList(built, progress).complete);
        built.List.ResetLap();
        // Two of three entries are left for this lap, which the sum further down starts from.
        built.List.MarkShown(1);
        ASSERT_FALSE(SaveListFile(built, TakeFromOther::Everything));
    }
    // Written after the list was saved, so the list file does not know them and a walk has to find
    // them.
    picture("new1.png");
    picture("new2.png");

    // Dropped with the setting on (its default): the walk runs once the picture is there.
    v.window->ChangeRoot(other.path().string());
    ASSERT_TRUE(WaitForStatus(v, "2 new pictures joined the lap | ")) << v.Status();
    EXPECT_EQ(v.session.List.EntryCount(), 5);
    EXPECT_EQ(v.session.List.Shown(1), 1) << "the lap goes on";
    EXPECT_EQ(v.session.List.RelativePath(1), "old1.png") << "every entry keeps its place";
    // 2 were left in the saved lap, opening the root showed 1 of them, and the walk added 2: 3 in
    // all.
    EXPECT_EQ(v.session.List.UnshownCount(), 2 - 1 + 2);  // (the first picture was shown)

    // From the menu: told even when there is nothing new.
    PopupMenu& menu = v.window->popup();
    menu.Update();
    EXPECT_EQ(menu.item("mnuUpdate")->text(), "Update list");
    menu.item("mnuUpdate")->trigger();
    ASSERT_TRUE(WaitForStatus(v, "] No new pictures | ")) << v.Status();
    picture("new3.png");
    v.window->slideshow().SetSlideshow(4);
    menu.item("mnuUpdate")->trigger();
    // One message holds both the news and the countdown; choice 4 is 5 seconds. The wording is
    // singular for one picture.
    ASSERT_TRUE(WaitForStatus(v, "1 new picture joined the lap, Next slide in 5s")) << v.Status();
    EXPECT_TRUE(v.window->slideTimer()->isActive()) << "the slideshow runs on";
    v.window->slideshow().SetSlideshow(0);

    // The setting, off: a root opened from its list file is not walked.
    menu.Update();
    EXPECT_TRUE(menu.item("mnuUpdStart")->isChecked());
    EXPECT_EQ(menu.item("mnuUpdStart")->text(), "Look for new pictures at start");
    menu.item("mnuUpdStart")->trigger();
    EXPECT_EQ(Settings::Read(setting_key::kUpdateAtStart), "False");
    // On disk but not in the list: the count below would go from 6 to 7 if the root were walked in
    // spite of the setting.
    picture("new4.png");
    v.window->ChangeRoot(other.path().string());  // saved, and opened from its file again
    // An absence cannot be waited for, so events run for 300 ms, time enough for a walk to start
    // and be noticed.
    const QTime quiet = QTime::currentTime().addMSecs(300);
    while (QTime::currentTime() < quiet)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(v.session.List.EntryCount(), 6);
    EXPECT_EQ(v.Status().find("joined"), std::string::npos) << v.Status();

    // The program's own folder is never walked, by an update either.
    v.window->ChangeRoot(other.Folder() + "new1.png");  // a file: the program's own folder
    ASSERT_EQ(v.session.RootFolder, ProgramFolder());
    menu.item("mnuUpdate")->trigger();
    // The answer is there at once, with no events handled in between, since no walk is started for
    // this folder.
    EXPECT_NE(v.Status().find("No new pictures | "), std::string::npos) << v.Status();
    v.window->ChangeRoot(other.path().string());

    // A close while the walk runs: the list is saved as it was.
    menu.item("mnuUpdate")->trigger();
    // The walk was asked for just before and has not finished, so the close comes in the middle of
    // it.
    v.window->CloseViewer(false);
    QCoreApplication::processEvents();
    PictureList saved;
    ASSERT_TRUE(ReadListFile(v.session.ListFilePath, saved).ok());
    // new4.png is missing from the saved list, because a walk cut short adds nothing.
    EXPECT_EQ(saved.EntryCount(), 6);
}

// "More formats": off, the walk counts those files and the status line tells it once; turned on,
// the update brings them in; turned off again, they stay.
// News that comes while the picture on screen is one that failed (new pictures found at start)
// is told after the failure, never in its place.
TEST_F(MainWindow, NewsComesAfterAFailureNeverInItsPlace) {
    Viewer v({"a.png", "!broken.jpg"}, false);
    v.session.List.ResetLap();
    v.session.List.CountLive();
    v.window->state().CurrentIndex = 1;
    // From entry 1 to the broken entry 2, so a failure stands in the status line before the news
    // comes.
    v.Show(kRight);
    ASSERT_EQ(v.Current(), 2);
    ASSERT_NE(v.Status().find("Cannot load broken.jpg"), std::string::npos) << v.Status();
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    ASSERT_TRUE(image.save(QString::fromStdString(v.temp.Folder() + "new.png")));
    // The update runs while the failed picture is the current one, as a walk at the start would.
    v.window->popup().item("mnuUpdate")->trigger();
    ASSERT_TRUE(WaitForStatus(v, "1 new picture joined the lap")) << v.Status();
    const std::string status = v.Status();
    const std::size_t failure = status.find("Cannot load broken.jpg: ");
    EXPECT_NE(failure, std::string::npos) << status;
    // The order matters as well as the presence: the failure stands before the news.
    EXPECT_LT(failure, status.find("1 new picture joined the lap")) << status;
    // The next picture shown leaves the failure behind.
    v.Show(kLeft);
    v.window->popup().item("mnuUpdate")->trigger();
    // The bracket right before the text shows that nothing, and so no old failure, stands in front
    // of the news.
    ASSERT_TRUE(WaitForStatus(v, "] No new pictures | ")) << v.Status();
}

// Pictures deleted outside Korvane leave the lap at the next update, which says so; the counters
// count what is there.
TEST_F(MainWindow, AnUpdateDropsThePicturesDeletedOutside) {
    Viewer v({"a.png", "b.png", "c.png", "d.png"});
    v.window->state().CurrentIndex = 1;
    // Puts a.png on screen, so that the pictures deleted below do not include the current one.
    v.Show(kReload);
    std::filesystem::remove(v.temp.path() / "c.png");
    std::filesystem::remove(v.temp.path() / "d.png");
    v.window->popup().item("mnuUpdate")->trigger();
    ASSERT_TRUE(WaitForStatus(v, "2 pictures no longer there left the lap | ")) << v.Status();
    EXPECT_EQ(v.session.List.LiveCount(), 2);
    EXPECT_EQ(v.session.List.Removed(3), 1);
    EXPECT_EQ(v.session.List.Removed(4), 1);
    // The total in the brackets falls from 4 to 2 with the live count, while the list still holds
    // four entries.
    EXPECT_NE(v.Status().find("/2"), std::string::npos) << v.Status();
    // Both gone and new.
    std::filesystem::remove(v.temp.path() / "b.png");
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    ASSERT_TRUE(image.save(QString::fromStdString(v.temp.Folder() + "e.png")));
    v.window->popup().item("mnuUpdate")->trigger();
    ASSERT_TRUE(
        WaitForStatus(v, "1 new picture joined the lap; 1 picture no longer there left the lap | "))
        << v.Status();
}

TEST_F(MainWindow, MoreFormatsSettingTellsThenTakesThemIn) {
    Viewer v({"a.png"});
    testing::TempFolder other;
    QImage image(30, 20, QImage::Format_RGB32);
    image.fill(Qt::yellow);
    // The file format is given in full, as the picture must really be a TIFF or WebP and not a PNG
    // with another ending.
    for (const char* name : {"a.png", "b.tif", "c.webp"})
        ASSERT_TRUE(image.save(QString::fromStdString(other.Folder() + name),
                               QString::fromLatin1(name).endsWith("png")   ? "PNG"
                               : QString::fromLatin1(name).endsWith("tif") ? "TIFF"
                                                                           : "WEBP"));
    // Built on the drop: the walk met two files it left out.
    v.window->ChangeRoot(other.path().string());
    // The folder has no list file yet, so opening it walks the folder: a.png comes in, and the
    // other two are counted but left out.
    EXPECT_EQ(v.session.List.EntryCount(), 1);
    const std::string told =
        "2 pictures in other formats (WebP, AVIF, HEIC, JPEG XL, TIFF) left out: \"More formats\" "
        "in Settings takes them in";
    EXPECT_NE(v.Status().find(told), std::string::npos) << v.Status();
    PopupMenu& menu = v.window->popup();
    menu.Update();
    menu.item("mnuUpdate")->trigger();
    ASSERT_TRUE(WaitForStatus(v, "] No new pictures | ")) << v.Status();
    // The setting has been pointed out once for this root; a second update does not repeat it,
    // though the two files are still left out.
    EXPECT_EQ(v.Status().find("other formats"), std::string::npos) << "told once";

    menu.Update();
    EXPECT_FALSE(menu.item("mnuMoreFormats")->isChecked());
    EXPECT_EQ(menu.item("mnuMoreFormats")->text(), "More formats");
    // The switch does two things: it stores the setting and starts an update, so no separate
    // command is needed.
    menu.item("mnuMoreFormats")->trigger();
    EXPECT_EQ(Settings::Read(setting_key::kMoreFormats), "True");
    ASSERT_TRUE(WaitForStatus(v, "2 new pictures joined the lap")) << v.Status();
    EXPECT_EQ(v.session.List.EntryCount(), 3);
    // Two pictures are unshown after the update, so the first two picks show them and the rest run
    // through a further lap. At 30 x 20 they fit the window unscaled, whatever the format.
    for (int i = 0; i < 6; ++i) {  // every picture of the lap shows, whatever its format
        v.Show(kRandom);
        EXPECT_TRUE(v.window->pictureLabel()->isVisible()) << v.Status();
        EXPECT_EQ(v.window->pictureLabel()->size(), QSize(30, 20)) << v.Status();
    }

    menu.Update();
    EXPECT_TRUE(menu.item("mnuMoreFormats")->isChecked());
    menu.item("mnuMoreFormats")->trigger();
    EXPECT_EQ(Settings::Read(setting_key::kMoreFormats), "False");
    menu.item("mnuUpdate")->trigger();
    ASSERT_TRUE(WaitForStatus(v, "] No new pictures | ")) << v.Status();
    EXPECT_EQ(v.session.List.EntryCount(), 3) << "the entries taken in stay";
    // Two files in other formats are still in the folder, but since the list holds them they do
    // not count as left out.
    EXPECT_EQ(v.Status().find("other formats"), std::string::npos)
        << "those the list holds are not left out";
}

TEST_F(MainWindow, BackGoesThroughThePicturesShownBeforeAndChangesNoMark) {
    Viewer v({"a.png", "b.png", "c.png", "d.png", "e.png", "f.png", "g.png", "h.png"});
    PopupMenu& menu = v.window->popup();
    menu.Update();
    EXPECT_FALSE(menu.item("mnuBack")->isEnabled()) << "nothing shown before the first picture";
    // Holds the entries in the order shown: the first picture at 0, four random ones at 1 to 4 and
    // the step to the right at 5.
    std::vector<std::int32_t> seen{v.Current()};
    for (int i = 0; i < 4; ++i) {
        v.Show(kRandom);
        seen.push_back(v.Current());
    }
    v.Show(kRight);  // list order counts as shown too
    seen.push_back(v.Current());
    const std::int32_t unshown = v.session.List.UnshownCount();
    menu.Update();
    EXPECT_TRUE(menu.item("mnuBack")->isEnabled());
    EXPECT_EQ(menu.item("mnuBack")->text(), "Back");

    // The fourth picture shown is gone meanwhile: skipped.
    v.session.List.MarkRemoved(seen[3]);
    // Dumped after the removal, so that the test's own change is not taken for one made by going
    // back.
    const auto marksAfterRemoval = testing::Dump(v.session.List);
    // From position 5 the steps lead to 4, over the removed 3 to 2, then to 1 and 0.
    for (const std::size_t back : {4u, 2u, 1u, 0u}) {
        v.Show(kBack);
        EXPECT_EQ(v.Current(), seen[back]) << back;
        EXPECT_NE(v.Status().find(" IMG: "), std::string::npos) << v.Status();
    }
    // Going back shows pictures without counting them: neither the marks nor the unshown count may
    // move.
    EXPECT_EQ(testing::Dump(v.session.List), marksAfterRemoval) << "no mark changed";
    EXPECT_EQ(v.session.List.UnshownCount(), unshown);
    v.Show(kBack);
    EXPECT_EQ(v.Current(), seen[0]) << "nothing further back: it stays";
    menu.Update();
    EXPECT_FALSE(menu.item("mnuBack")->isEnabled());

    // Space goes on at random; Back then comes back to where Space started.
    v.Show(kRandom);
    const std::int32_t after = v.Current();
    v.Show(kBack);
    EXPECT_EQ(v.Current(), seen[0]);
    // Checked last, to make sure the random step had left the first picture and Back really had
    // somewhere to return from.
    EXPECT_NE(after, seen[0]);

    // At most 1,000 pictures are kept; a rebuild forgets them.
    for (int i = 0; i < 1100; ++i)
        v.Show(i % 2 == 0 ? kRight : kLeft);
    EXPECT_EQ(v.window->state().ShownBefore.size(), kShownBeforeLimit);
    // The history holds entry numbers, which a rebuilt list may give to other pictures.
    v.Run(Command::Rebuild);
    EXPECT_TRUE(v.window->state().ShownBefore.empty());
}

// Opened at the screen's right edge, the menus open leftwards, each beside the one before: the
// third level never over the first.
TEST_F(MainWindow, AtTheScreensRightEdgeEachSubmenuOpensLeftOfItsParent) {
    Viewer v({"a.png"});
    PopupMenu& popup = v.window->popup();
    popup.Update();
    QMenu& main = popup.menu();
    const QRect screen = main.screen()->availableGeometry();
    // Five pixels from the edge leaves no room for a submenu on the right. popup() returns at
    // once, unlike a menu that waits for a choice, so the test can go on with the menu open.
    main.popup(QPoint(screen.right() - 5, screen.top() + 10));
    QMenu* settings = popup.submenu("mnuOptions");
    QMenu* slideshow = popup.submenu("mnuSlideR");
    // Making a submenu's action the active one opens it, as the pointer resting on it would.
    main.setActiveAction(settings->menuAction());
    settings->setActiveAction(slideshow->menuAction());
    ASSERT_TRUE(settings->isVisible() && slideshow->isVisible());
    EXPECT_LE(settings->geometry().right(), main.geometry().left()) << "the second level";
    // If each level chose its side alone, the third could open rightwards again and cover the
    // first.
    EXPECT_FALSE(slideshow->geometry().intersects(main.geometry()))
        << "the third level over the first";
    EXPECT_LE(slideshow->geometry().right(), settings->geometry().left());
    main.hide();
}

TEST_F(MainWindow, PopupMenuItemStates) {
    Viewer v({"a.png", "b.png"});
    PopupMenu& menu = v.window->popup();
    // The states are worked out at each Update, so it is called again after every change the test
    // makes.
    menu.Update();
    for (const char* name : {"mnuNext0", "mnuNext1", "mnuNext2", "mnuNext4", "mnuGetPath",
                             "mnuRecycle", "mnuJmpRoot"}) {
        EXPECT_TRUE(menu.item(name)->isEnabled()) << name;
    }
    EXPECT_TRUE(menu.item("mnuSlide0")->isChecked());
    EXPECT_TRUE(menu.item("mnuView0")->isChecked());
    EXPECT_TRUE(menu.item("mnuShowMsg")->isChecked());
    EXPECT_EQ(menu.submenu("mnuSlideR")->title(), "Slideshow");
    // Qt takes a single & as the mark of a shortcut letter; doubled, it shows as one &.
    EXPECT_EQ(menu.item("mnuCloseD")->text(), "Close && erase list");

    v.window->slideshow().SetSlideshow(8);
    menu.Update();
    EXPECT_FALSE(menu.item("mnuNext0")->isEnabled())
        << "navigation greyed while the slideshow runs";
    EXPECT_TRUE(menu.item("mnuSlide8")->isChecked());
    EXPECT_FALSE(menu.item("mnuSlide0")->isChecked());
    EXPECT_EQ(menu.submenu("mnuSlideR")->title(), "Slideshow (enabled)");

    v.window->slideshow().SetSlideshow(0);
    // 0 means no current picture: the items that act on it go grey, while going to the first or
    // root folder item does not depend on it.
    v.window->state().CurrentIndex = 0;
    menu.Update();
    EXPECT_FALSE(menu.item("mnuGetPath")->isEnabled());
    EXPECT_FALSE(menu.item("mnuStasisB")->isEnabled());
    EXPECT_TRUE(menu.item("mnuJmpRoot")->isEnabled());
    v.session.List.MarkRemoved(1);
    v.session.List.MarkRemoved(2);
    // With both entries removed the navigation is greyed even though the slideshow is off.
    v.session.List.CountLive();
    menu.Update();
    EXPECT_FALSE(menu.item("mnuNext0")->isEnabled()) << "no live entries";
}

TEST_F(MainWindow, PopupPausesTheSlideshowAndGotoStartsFileIdEntry) {
    Viewer v({"a.png", "b.png", "c.png"});
    v.window->slideshow().SetSlideshow(4);
    // Open waits until the menu closes, so the look at the timer and the closing are queued to run
    // while the menu is open.
    QTimer::singleShot(0, [&v] {
        EXPECT_FALSE(v.window->slideTimer()->isActive()) << "paused while the menu is open";
        v.window->popup().menu().close();
    });
    v.window->popup().Open(QPoint(10, 10));
    EXPECT_TRUE(v.window->slideTimer()->isActive()) << "closed without a choice: running again";

    QTimer::singleShot(0, [&v] {
        v.window->popup().item("mnuSlide0")->trigger();
        v.window->popup().menu().close();
    });
    v.window->popup().Open(QPoint(10, 10));
    // The resume after closing must not undo a choice made in the menu.
    EXPECT_FALSE(v.window->slideTimer()->isActive()) << "Off chosen: stays off";

    // Status messages are off, yet typing a file id needs the line, so starting the entry has to
    // show it.
    v.window->state().ShowMessages = false;
    v.window->statusLabel()->hide();
    v.window->popup().Update();  // as at an opening
    v.window->popup().item("mnuNext4")->trigger();
    EXPECT_TRUE(v.window->state().GotoActive);
    EXPECT_TRUE(v.window->statusLabel()->isVisible());
    EXPECT_EQ(v.Status(), "Specify file ID [1 to 3] and press ENTER or Escape: #");
}

TEST_F(MainWindow, MouseButtons) {
    Viewer v({"a.png", "b.png", "c.png"});
    // Sends just the release, at a point in the window's own coordinates, since that is the event
    // under test.
    const auto release = [&v](Qt::MouseButton button, QPointF at) {
        QMouseEvent event(QEvent::MouseButtonRelease, at, v.window->mapToGlobal(at), button,
                          Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(v.window.get(), &event);
    };
    const std::int32_t first = v.Current();
    release(Qt::LeftButton, QPointF(300, 190));
    EXPECT_NE(v.Current(), first) << "left button: a random picture";
    const std::int32_t second = v.Current();
    // The label of the status line lies in this corner, and a click there must not step on.
    release(Qt::LeftButton, QPointF(2, 2));  // over the status line
    EXPECT_EQ(v.Current(), second);
    v.window->state().GotoActive = true;
    release(Qt::LeftButton, QPointF(300, 190));
    EXPECT_EQ(v.Current(), second) << "nothing during file-id entry";
}

TEST_F(MainWindow, ARequestToEndDuringARebuildEndsItAndKeepsTheOldList) {
    // The system's request (a signal, the session's end) and Escape on the viewer, each arriving
    // while the walk lets events in.
    for (const bool escape : {false, true}) {
        // Starts as null because the progress factory is handed over before the window exists. The
        // factory holds the pointer itself by reference and sees the value set further down.
        frmMain* window = nullptr;
        std::vector<std::string> names;
        for (int i = 0; i < 300; ++i)
            names.push_back("p" + std::to_string(i) + ".png");
        Viewer v(names, true, [&window, escape] {
            // The step runs once, at the first report of the walk, so the request to end arrives
            // in the middle of the rebuild and is not repeated.
            return std::make_unique<StepAtFirstReport>([&window, escape](std::int32_t) {
                if (!escape) {
                    window->EndOnRequest();
                    return;
                }
                // Escape has to be a full stroke, since the command belongs to the release of the
                // key.
                for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
                    QKeyEvent key(type, Qt::Key_Escape, Qt::NoModifier);
                    QApplication::sendEvent(window, &key);
                }
            });
        });
        window = v.window.get();
        v.window->activateWindow();
        QApplication::setActiveWindow(v.window.get());
        for (int i = 0; i < 10; ++i)
            v.Show(kRandom);
        // Taken after ten picks, so the lap to be kept differs clearly from a fresh one.
        const PictureList before = v.session.List.Snapshot();
        // The walk reports once a second at most; starting it early in a new second makes the
        // first file bring the report, well before the walk is through.
        WaitForTheNextSecond();
        v.Run(Command::Rebuild);
        EXPECT_TRUE(v.window->Closed()) << (escape ? "Escape" : "request");
        EXPECT_EQ(v.window->ExitCode(), 0);
        EXPECT_EQ(v.session.List.EntryCount(), before.EntryCount());
        PictureList saved;
        ASSERT_EQ(ReadListFile(v.session.ListFilePath, saved).refusal, std::nullopt);
        EXPECT_EQ(saved.EntryCount(), 300);
        // A rebuild that went on to its end would have begun a new lap with nearly all 300
        // unshown, so the equal count shows that the old lap was saved.
        EXPECT_EQ(saved.UnshownCount(), before.UnshownCount())
            << "the lap as it was, not a new one";
    }
}

TEST_F(MainWindow, AFailedSaveAtARequestedEndIsToldAndEndsWithAFailureStatus) {
    Viewer v({"a.png", "b.png"});
    // Stands where the list file should be written, so the save must fail on any platform.
    std::filesystem::create_directory(v.session.ListFilePath);  // nothing can replace a folder
    ::testing::internal::CaptureStderr();
    v.window->EndOnRequest();
    // The window is closing, so the failure has to go to standard error, where whoever started the
    // program can read it.
    const std::string told = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(v.window->Closed());
    EXPECT_EQ(v.window->ExitCode(), 1);
    EXPECT_NE(told.find("The list could not be saved in"), std::string::npos) << told;
}

TEST_F(MainWindow, BackgroundSavesFollowEveryChangeAndTellAFailureOnce) {
    // Read when the viewer is made, so it is set before and removed right after, and later windows
    // get the usual period.
    qputenv("KORVANE_AUTOSAVE_MS", "20");
    Viewer v({"a.png", "b.png", "c.png", "d.png", "e.png", "f.png"});
    qunsetenv("KORVANE_AUTOSAVE_MS");
    // The number of pictures seen according to the file on disk, or -1 while there is no readable
    // list; -1 cannot equal a count that is waited for.
    const auto savedShown = [&v] {
        PictureList saved;
        if (!ReadListFile(v.session.ListFilePath, saved).ok())
            return -1;
        return saved.EntryCount() - saved.UnshownCount();
    };
    // Each picture shown is on disk a period later, however many came before it.
    for (int shown = 2; shown <= 6; ++shown) {
        v.Show(kRandom);
        QElapsedTimer waited;
        waited.start();
        while (savedShown() != shown && waited.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_EQ(savedShown(), shown) << "the background save stalled";
    }
    // A root that cannot be written any more: the status line says so.
    std::filesystem::remove(v.session.ListFilePath);
    // A folder in place of the list file makes each save fail until it is taken away.
    std::filesystem::create_directory(v.session.ListFilePath);
    // Changes the list, so there is something to save and the failure comes up.
    v.session.List.ResetLap();
    QElapsedTimer waited;
    waited.start();
    while (v.Status().find("could not be saved") == std::string::npos && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_NE(v.Status().find("The list could not be saved in"), std::string::npos) << v.Status();
    // Told once: the saves of the next pictures fail as well, dozens of periods; each picture's
    // status line ends saying the lap is not saved.
    for (int picture = 0; picture < 3; ++picture) {
        v.Show(kRandom);
        waited.restart();
        while (waited.elapsed() < 300) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            // Looked at after each turn of events, so that a message shown just briefly is caught
            // too.
            ASSERT_EQ(v.Status().find("could not be saved"), std::string::npos) << "told again";
        }
        const std::string status = v.Status();
        // " | lap not saved" is 16 characters long, so the last 16 of the line are compared.
        EXPECT_EQ(status.substr(status.size() - 16), " | lap not saved") << status;
    }
    std::filesystem::remove(v.session.ListFilePath);
    // Saved again: told so, and the status lines are the usual ones again. Failing anew: told
    // again.
    waited.restart();
    while (v.Status().find("The lap is saved again in") == std::string::npos &&
           waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The whole line is compared: the news of the recovery stands alone, with no note about an
    // unsaved lap.
    EXPECT_EQ(v.Status(), "The lap is saved again in " + v.session.RootFolder);
    ASSERT_TRUE(std::filesystem::is_regular_file(v.session.ListFilePath)) << "saves again";
    v.Show(kRandom);
    EXPECT_EQ(v.Status().find("lap not saved"), std::string::npos) << v.Status();
    // (a save that lands now and then makes the next failure news)
    waited.restart();
    // Ten periods of 20 ms, enough for a save to land before the path is blocked again.
    while (waited.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::filesystem::remove(v.session.ListFilePath);
    // A failure after a success counts as new, so it must be told a second time.
    std::filesystem::create_directory(v.session.ListFilePath);
    v.Show(kRandom);
    waited.restart();
    while (v.Status().find("could not be saved") == std::string::npos && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_NE(v.Status().find("could not be saved"), std::string::npos) << v.Status();
    std::filesystem::remove(v.session.ListFilePath);
}

// Calls SaveBeforeExit as a display lost in the middle of the close's hide() does, and reads what
// the list file on disk says right then.
class LostDuringHide : public QObject {
  public:
    LostDuringHide(frmMain& window, std::string list) : window_(window), list_(std::move(list)) {
        // Neither owns the window: it has to outlive this object, which is why the test declares
        // it after the viewer.
        window.installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override {
        // Runs while the close is still hiding the window. The flag is set before saving, so a
        // second hide event does not save again.
        if (event->type() == QEvent::Hide && !called) {
            called = true;
            saved = window_.SaveBeforeExit();
            PictureList onDisk;
            if (ReadListFile(list_, onDisk).ok())
                shownOnDisk = onDisk.EntryCount() - onDisk.UnshownCount();
        }
        // Lets the event go on to the window, so the close takes its normal course.
        return false;
    }
    bool called = false, saved = false;
    // Stays -1 if no readable list was on disk at that moment, which no count of shown pictures
    // can be.
    std::int32_t shownOnDisk = -1;

  private:
    frmMain& window_;
    std::string list_;
};

TEST_F(MainWindow, ADisplayLostDuringTheCloseStillSavesTheLap) {
    Viewer v({"a.png", "b.png", "c.png"});
    v.Show(kRandom);
    LostDuringHide lost(*v.window, v.session.ListFilePath);
    v.window->CloseViewer(false);
    ASSERT_TRUE(lost.called);
    EXPECT_TRUE(lost.saved);
    // One picture on loading and one random pick.
    EXPECT_EQ(lost.shownOnDisk, 2) << "saved before the process could end";
    EXPECT_EQ(v.window->ExitCode(), 0);
}

TEST_F(MainWindow, CloseSavesTheLapAndEraseDeletesTheList) {
    std::string list;
    {
        Viewer v({"a.png", "b.png", "c.png"});
        list = v.session.ListFilePath;
        v.window->CloseViewer(false);
        PictureList saved;
        ASSERT_EQ(ReadListFile(list, saved).refusal, std::nullopt);
        EXPECT_EQ(saved.UnshownCount(), 2);
        // Would erase the list if it ran; the first close has settled what happens to it.
        v.window->CloseViewer(true);  // runs once: the first close stands
        EXPECT_TRUE(std::filesystem::exists(list));
    }
    Viewer v({"a.png"});
    // Writes a list file first, so there is something for the erasing close to delete.
    WriteListFile(v.session.ListFilePath, v.session.List);
    v.window->CloseViewer(true);
    EXPECT_FALSE(std::filesystem::exists(v.session.ListFilePath));
}

}  // namespace
}  // namespace korvane
