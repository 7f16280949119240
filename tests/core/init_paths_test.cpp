/*
 * Checks how the command line text becomes the root folder, and in which order the session's paths
 * are set and its list is loaded and saved. A recording store takes the place of the real one: it
 * logs each call with the path the session holds at that moment, and reports the list source the
 * test chose. This shows that the root is in place before the load, and that the save comes after
 * it or not at all.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/paths.h"
#include "platform/native.h"
#include "support/native_path.h"
#include "support/temp_folder.h"

namespace korvane {
namespace {

// Records what InitPaths asks of the list store, and answers LoadList as told.
class RecordingStore final : public ListStore {
  public:
    // The source decides the path through InitPaths: File needs no save, Built asks for one,
    // Abandoned makes it give up.
    explicit RecordingStore(ListSource source) : source_(source) {}
    ListSource LoadList(Session& session, bool useListFile) override {
        // Logs the root as it is during the call, so a root set too late would show here.
        calls.push_back(std::string("load:") + (useListFile ? "file" : "scan") + ":" +
                        session.RootFolder);
        // One entry stands for the loaded list; an abandoned walk delivers none.
        if (source_ != ListSource::Abandoned)
            session.List.Append("new.jpg");
        return source_;
    }
    std::optional<std::string> SaveList(Session& session) override {
        // Logs where the list would go and writes nothing.
        calls.push_back("save:" + session.ListFilePath);
        return std::nullopt;
    }

    std::vector<std::string> calls;

  private:
    ListSource source_;
};

std::string RootFor(const std::string& text) {
    Session session;
    RecordingStore store(ListSource::File);
    InitPaths(session, text, store);
    return session.RootFolder;
}

// Text that names an existing folder gives that folder, ending in a separator; anything else falls
// back to the program's folder. That covers a file, a missing path and a folder with more text
// behind it. Two quoted folders fall back too: without their quotes they read as one path that
// does not exist.
TEST(InitPaths, CommandLineTable) {
    testing::TempFolder temp;
    const std::string pics = temp.MakeFolder("Pics");
    const std::string myPics = temp.MakeFolder("My Pics");
    const std::string file = temp.MakeFile("Pics/a.jpg");
    const std::string program = ProgramFolder();

    struct Row {
        std::string text;
        std::string root;
    };
    const std::string sep(1, platform::kPathSeparator);
    const std::vector<Row> rows = {
        {"", program},
        {pics, pics + sep},
        {pics + sep, pics + sep},
        {"\"" + myPics + "\"", myPics + sep},
        {"\"" + myPics + sep + "\"", myPics + sep},
        {file, program},
        {temp.Folder() + "Missing", program},
        {"\"" + pics + "\" \"" + myPics + "\"", program},
        {pics + " /x", program},
        // Quotes anywhere are removed, so the folder the text names without them is taken.
        {temp.Folder() + "P\"ic\"s", pics + sep},
#ifdef _WIN32
        {"C:\\", "C:\\"},  // a drive's root comes with its backslash and is taken unchanged
#else
        {"/", "/"},
#endif
    };
    for (const Row& row : rows)
        EXPECT_EQ(RootFor(row.text), row.root) << row.text;
}

TEST(InitPaths, RelativeFolderStaysRelative) {
    testing::TempFolder temp;
    temp.MakeFolder("pics");
    testing::ScopedWorkingFolder cwd(temp.path());
    // Only the separator is added; the path is not made absolute.
    EXPECT_EQ(RootFor("pics"), testing::Native("pics/"));
}

TEST(InitPaths, DerivesPathsThenSavesOnlyARebuiltList) {
    testing::TempFolder temp;
    const std::string root = temp.Folder();
    // Both sources take the same path up to the load. With Built one more call is expected, the
    // save to the new list file.
    for (const ListSource source : {ListSource::File, ListSource::Built}) {
        Session session;
        RecordingStore store(source);
        EXPECT_TRUE(InitPaths(session, root, store));
        EXPECT_EQ(session.RootFolder, root);
        EXPECT_EQ(session.ListFilePath, root + "_random.dat");
        EXPECT_EQ(session.StasisFolder, root + testing::Native("__stasis/"));
        EXPECT_EQ(session.StasisBackFolder, root + testing::Native("__stasis_back/"));
        EXPECT_EQ(session.List.EntryCount(), 1);
        std::vector<std::string> expected = {"load:file:" + root};
        // A list read from its file is already on disk, so just the rebuilt one is written.
        if (source == ListSource::Built)
            expected.push_back("save:" + root + "_random.dat");
        EXPECT_EQ(store.calls, expected);
    }
}

TEST(InitPaths, AStoppedWalkLeavesTheOldRootAndItsListAndSavesNothing) {
    testing::TempFolder temp;
    const std::string old = temp.MakeFolder("old");
    const std::string dropped = temp.MakeFolder("dropped");
    Session session;
    // Gives the session a root and two entries of its own, so that there is something to lose.
    SetRootFolder(session, old);
    session.List.Append("a.jpg");
    session.List.Append("b.jpg");
    RecordingStore store(ListSource::Abandoned);
    EXPECT_FALSE(InitPaths(session, dropped, store));
    // During the load the store saw the dropped folder as the root, yet the session must come out
    // with its former root and both entries.
    EXPECT_EQ(session.RootFolder, old + testing::Native("/"));
    EXPECT_EQ(session.List.EntryCount(), 2);
    EXPECT_EQ(store.calls,
              (std::vector<std::string>{"load:file:" + dropped + testing::Native("/")}));
}

TEST(CommandLineText, JoinsArgumentsAfterProgramNameWithSingleSpaces) {
    const char* none[] = {"korvane"};
    EXPECT_EQ(CommandLineText(1, none), "");
    // An empty argument still gets its spaces, hence two of them before the x. The quotes are kept
    // here; InitPaths is what removes them.
    const char* several[] = {"korvane", "\"/My", "Pics\"", "", "x"};
    EXPECT_EQ(CommandLineText(5, several), "\"/My Pics\"  x");
}

}  // namespace
}  // namespace korvane
