/*
 * Checks the exact text ComposeMessage builds from a message code, two free texts, the session's
 * list and the view state. The Fixture fills a list without touching any picture file, and its
 * Compose passes that session and state along, so a test changes one of them and composes again.
 * Expectations within a test depend on order, since such changes stay in force for the lines after
 * them.
 */
#include "viewer/status_line.h"

#include <gtest/gtest.h>

#include "core/paths.h"
#include "platform/native.h"
#include "support/temp_folder.h"

namespace korvane {
namespace {

// 100 live entries of which 95 are unshown; entry 12 is sub/cat.jpg.
struct Fixture {
    Session session;
    ViewState state;
    Fixture() {
        SetRootFolder(session, "/pics");
        // The subfolder shows that the status line ends with the bare file name: sub/cat.jpg
        // appears as cat.jpg.
        for (int i = 1; i <= 100; ++i)
            session.List.Append(i == 12 ? "sub/cat.jpg" : "p" + std::to_string(i) + ".jpg");
        // The reset has to come before the marks, because it takes the shown count back to 0.
        session.List.ResetLap();
        for (int i = 1; i <= 5; ++i)
            session.List.MarkShown(i);
        session.List.CountLive();
        state.CurrentIndex = 12;
    }
    std::string Compose(std::uint8_t code, const std::string& t1 = "", const std::string& t2 = "",
                        int interval = 0) {
        return ComposeMessage(code, t1, t2, session, state, interval);
    }
};

TEST(StatusLine, CaptionsOfEveryCode) {
    Fixture f;
    EXPECT_EQ(f.Compose(3), "#12 [5/100] Loading ...  | cat.jpg");
    EXPECT_EQ(f.Compose(3, "ignored"), "#12 [5/100] Loading ...  | cat.jpg");
    EXPECT_EQ(f.Compose(6, "IMG: 83ms"), "#12 [5/100] IMG: 83ms | cat.jpg");
    EXPECT_EQ(f.Compose(6, "IMG: 83ms", "D"), "#12 [5/100] IMG: 83ms, D | cat.jpg");
    // With code 2 the first text brings its own trailing ", ", as Navigation::ShowPicture supplies
    // it; with code 6 the separator before the second text is added by ComposeMessage.
    EXPECT_EQ(f.Compose(2, "IMG: 83ms, "), "#12 [5/100] IMG: 83ms, Next slide: disabled | cat.jpg");
    f.state.SlideInterval = 5000;
    EXPECT_EQ(f.Compose(2, "IMG: 83ms, ", "", 5000),
              "#12 [5/100] IMG: 83ms, Next slide in 5s | cat.jpg");
    // The seconds follow the interval argument, not state.SlideInterval, which stays 5000 here.
    // Halves go to the even second: 2500 gives 2s, while 3500 below gives 4s.
    EXPECT_EQ(f.Compose(2, "IMG: 83ms, ", "D", 2500),
              "#12 [5/100] IMG: 83ms, Next slide in 2s, D | cat.jpg");
    EXPECT_EQ(f.Compose(2, "", "", 3500), "#12 [5/100] Next slide in 4s | cat.jpg");
    EXPECT_EQ(f.Compose(2, "", "", 12345), "#12 [5/100] Next slide in 12s | cat.jpg");
    // The prompt carries neither counters nor a file name; the second text is the input typed so
    // far.
    EXPECT_EQ(f.Compose(4, "", "12#"), "Specify file ID [1 to 100] and press ENTER or Escape: 12#");
    EXPECT_EQ(f.Compose(5), "Updating list . . . this may take a while | cat.jpg");
    EXPECT_EQ(f.Compose(9), "Unknown message 9 | cat.jpg");
    EXPECT_EQ(f.Compose(0, "x"), "xUnknown message 0 | cat.jpg");
    EXPECT_EQ(f.Compose(1), "No images | cat.jpg");
}

TEST(StatusLine, NoCurrentPictureNamesTheRoot) {
    Fixture f;
    f.state.CurrentIndex = 0;
    EXPECT_EQ(f.Compose(1), "No images | /pics/");
    EXPECT_EQ(f.Compose(6, "Already loaded"), "#* [5/100] Already loaded | /pics/");
    // One past the last of 100 entries has to fall back to the root just as 0 does.
    f.state.CurrentIndex = 101;
    EXPECT_EQ(f.Compose(1), "No images | /pics/");

    // The program's folder is known by what it is on disk, not by how it is spelt: another
    // spelling of it counts, a folder differing only in letter case (a folder of its own on this
    // file system) does not.
    Session program;
    SetRootFolder(program, ProgramFolder() + "." + platform::kPathSeparator);
    EXPECT_EQ(ComposeMessage(1, "", "", program, ViewState(), 0), "No images | Korvane directory");
    testing::TempFolder temp;
    temp.MakeFolder("Prog");
    const std::string lower = temp.MakeFolder("prog");
    SetRootFolder(program, lower);
    EXPECT_EQ(ComposeMessage(1, "", "", program, ViewState(), 0),
              "No images | " + program.RootFolder);
}

TEST(StatusLine, CountersForOneEntryAndAFreshLap) {
    Session one;
    SetRootFolder(one, "/p");
    one.List.Append("only.png");
    one.List.ResetLap();
    one.List.CountLive();
    ViewState state;
    state.CurrentIndex = 1;
    // The entry was never marked shown, yet it counts as 1 of 1; Navigation::ShowPicture marks
    // entries only while more than one is live.
    EXPECT_EQ(ComposeMessage(6, "", "", one, state, 0), "#1 [1/1]  | only.png");

    Fixture f;
    f.session.List.ResetLap();
    EXPECT_EQ(f.Compose(6), "#12 [0/100]  | cat.jpg");
    f.session.List.MarkRemoved(3);
    f.session.List.CountLive();
    // The shown count follows the counters, drift and all.
    EXPECT_EQ(f.Compose(6), "#11 [-1/99]  | cat.jpg")
        << "file id counts live entries; UnshownCount drifted";
}

}  // namespace
}  // namespace korvane
