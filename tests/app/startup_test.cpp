// The program started from the command line, up to its list. The viewer then runs until it is
// closed; here it is killed from outside after a few seconds (SIGKILL: a SIGTERM would close it,
// which saves the list), so the list file shows what start-up alone did.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/run_command.h"
#include "support/temp_folder.h"

namespace {

using korvane::testing::RunCommand;

TEST(StartUp, FolderOnTheCommandLineGetsItsListRebuiltThenLoaded) {
    korvane::testing::TempFolder temp;
    temp.MakeFile("My Pics/a.jpg");
    temp.MakeFile("My Pics/sub/b.PNG");
    temp.MakeFile("My Pics/notes.txt");
    const std::string root = (temp.path() / "My Pics").string();
    const std::string list = root + "/_random.dat";

    // The arguments are joined by single spaces into one path. (No background save within the
    // run: the file is what the start wrote.)
    const std::string viewer = "KORVANE_AUTOSAVE_MS=60000 timeout -s KILL 4 '" KORVANE_BINARY "' ";
    EXPECT_EQ(RunCommand(viewer + temp.Folder() + "My Pics").status, 137);
    ASSERT_TRUE(std::filesystem::exists(list));
    EXPECT_EQ(RunCommand("'" KORVANE_LIST_BINARY "' check '" + root + "'").out,
              "ok: 2 entries, 0 unshown\n");

    const auto written = std::filesystem::last_write_time(list);
    EXPECT_EQ(RunCommand(viewer + "'\"" + root + "\"'").status, 137);
    EXPECT_EQ(std::filesystem::last_write_time(list), written)
        << "a sound list is loaded, not rewritten";
}

}  // namespace
