/*
 * Runs ShellCommands against a desktop that only writes down what it is asked, so nothing opens
 * and the real clipboard stays as it was. Each test builds its own Fixture: a temporary root with
 * one picture on disk, a list over it, and the shell that works from session and state. A test
 * picks the current entry or turns the desktop's answers off, calls the shell, then compares the
 * recorded calls or the message the shell hands back.
 */
#include "commands/desktop.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <filesystem>
#include <vector>

#include "core/paths.h"
#include "platform/filesystem.h"
#include "support/temp_folder.h"

namespace korvane {
namespace {

class FakeDesktop final : public Desktop {
  public:
    // false: ShowItem refuses, and ShellFolder falls back on opening the picture's folder.
    bool fileManager = true;
    bool opens = true;  // false: the desktop refuses what it is handed
    std::vector<std::string> calls;
    bool Open(const std::string& path) override {
        // Noted before the answer, so a refused call is on record too.
        calls.push_back("open " + path);
        return opens;
    }
    bool ShowItem(const std::string& path) override {
        calls.push_back("show " + path);
        return fileManager;
    }
    void SetClipboardText(const std::string& text) override { calls.push_back("clip " + text); }
};

struct Fixture {
    testing::TempFolder temp;
    Session session;
    ViewState state;
    FakeDesktop desktop;
    // Built from session, state and desktop, so it must stay declared after them.
    ShellCommands shell{session, state, desktop};
    Fixture() {
        SetRootFolder(session, temp.path().string());
        temp.MakeFile("sub/cat.jpg");
        session.List.Append("sub/cat.jpg");
        // Entry 2 is listed but never made on disk.
        session.List.Append("gone.jpg");
        state.CurrentIndex = 1;
    }
};

TEST(ShellCommands, OpenShowCopy) {
    Fixture f;
    const std::string cat = f.temp.Folder() + "sub/cat.jpg";
    f.shell.ShellFile();
    f.shell.ShellFolder();
    f.shell.CopyFileName();
    f.shell.CopyFilePath();
    f.shell.ShellRootFolder();
    EXPECT_EQ(f.desktop.calls,
              (std::vector<std::string>{"open " + cat, "show " + cat, "clip cat.jpg", "clip " + cat,
                                        "open " + f.temp.Folder()}));
}

TEST(ShellCommands, ARefusalOfTheDesktopIsToldWithTheAbsolutePath) {
    Fixture f;
    EXPECT_FALSE(f.shell.ShellFile()) << "opened: nothing to tell";
    f.desktop.opens = false;
    f.desktop.fileManager = false;
    const std::string cat = f.temp.Folder() + "sub/cat.jpg";
    EXPECT_EQ(f.shell.ShellFile(), "The desktop could not open " + cat);
    // Both ShowItem and Open refuse here; the message names the folder, not the picture.
    EXPECT_EQ(f.shell.ShellFolder(), "The desktop could not open " + f.temp.Folder() + "sub/");
    EXPECT_EQ(f.shell.ShellRootFolder(), "The desktop could not open " + f.temp.Folder());

    // A root given relative to the working folder (korvane pics) is told as the absolute path.
    testing::ScopedWorkingFolder inside(f.temp.path());
    SetRootFolder(f.session, "sub");
    // Once cleared, the list takes cat.jpg as entry 1, which CurrentIndex still names.
    f.session.List.ClearList();
    f.session.List.Append("cat.jpg");
    EXPECT_EQ(f.shell.ShellFile(), "The desktop could not open " + cat);
    EXPECT_EQ(platform::AbsolutePath("./sub/cat.jpg"), cat);
    EXPECT_EQ(platform::AbsolutePath(cat), cat);
}

TEST(ShellCommands, WithoutAFileManagerOrAFileTheFolderOpens) {
    Fixture f;
    f.desktop.fileManager = false;
    f.shell.ShellFolder();
    EXPECT_EQ(f.desktop.calls.back(), "open " + f.temp.Folder() + "sub/");
    f.desktop.calls.clear();
    f.state.CurrentIndex = 2;  // its file is gone
    f.shell.ShellFile();
    f.shell.ShellFolder();
    // One call from the two commands together: the root, as the path gone.jpg has no folder in it.
    EXPECT_EQ(f.desktop.calls, std::vector<std::string>{"open " + f.temp.Folder()});
    f.desktop.calls.clear();
    f.state.CurrentIndex = 0;  // no current picture: nothing but the root
    f.shell.ShellFile();
    f.shell.ShellFolder();
    f.shell.CopyFileName();
    f.shell.CopyFilePath();
    EXPECT_TRUE(f.desktop.calls.empty());
}

// An entry that names no picture (empty, spaces, or pointing outside the root) opens nothing: not
// the root folder its path would come to, not a file above it.
TEST(ShellCommands, AnEntryThatNamesNoPictureOpensNothing) {
    Fixture f;
    for (const char* entry : {"", "   ", "../x.jpg"}) {
        f.session.List.Append(entry);
        // Entries count from 1 and the fixture holds two, so the three rounds look at entries 3, 4
        // and 5.
        f.state.CurrentIndex = f.session.List.EntryCount();
        f.desktop.calls.clear();
        EXPECT_FALSE(f.shell.ShellFile()) << '"' << entry << '"';
        EXPECT_FALSE(f.shell.ShellFolder()) << '"' << entry << '"';
        // front() is reached only when the check fails, and then calls holds something.
        EXPECT_TRUE(f.desktop.calls.empty()) << '"' << entry << "\": " << f.desktop.calls.front();
    }
}

}  // namespace
}  // namespace korvane
