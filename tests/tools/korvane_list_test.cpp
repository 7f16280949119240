/*
 * Runs the korvane-list program as a separate process and judges it from outside, by exit status,
 * by what it prints on each stream and by the files it leaves behind. Each test makes a temporary
 * folder of its own where it needs files, runs the program there and, where the marks matter,
 * reads the list back through a dump. The update test is one long story: its steps share a list
 * file, so their order matters. Outside Windows, the manual pages and the README are also searched
 * for the wording the programs use.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "storage/list_file.h"
#include "support/file_bytes.h"
#include "support/native_path.h"
#include "support/run_command.h"
#include "support/temp_folder.h"

namespace {

// The whole range of bytes is copied, so zero bytes inside a file survive and binary output can be
// compared as a string.
std::string Text(const std::string& path) {
    const auto bytes = korvane::testing::Slurp(path);
    return {bytes.begin(), bytes.end()};
}

// The arguments go as a vector, one element per argument, so paths need no quoting. The result
// carries the exit status and both output streams.
korvane::testing::CommandResult KorvaneList(const std::vector<std::string>& args) {
    return korvane::testing::RunProgram(KORVANE_LIST_BINARY, args);
}

// Decoding starts from the file the encode step wrote, so the second half also shows that the two
// directions agree.
TEST(KorvaneListHe3, EncodesAndDecodesFiles) {
    korvane::testing::TempFolder temp;
    const std::string in = temp.MakeFile("in.bin", "aaaaabbbcccc");
    const std::string he3 = (temp.path() / "c.he3").string();
    const std::string out = (temp.path() / "out.bin").string();

    EXPECT_EQ(KorvaneList({"he3", "encode", in, he3}).status, 0);
    // The length 21 is given because the text holds zero bytes: without it the string would end
    // after the sixth byte. The literal is split before b and c since both are hex digits and
    // would be swallowed by the escape in front of them.
    EXPECT_EQ(Text(he3), std::string("HE3\r\x03\x0C\0\0\0\x03\0a\x01"
                                     "b\x02"
                                     "c\x02\x0E\xE0\xAF\x02",
                                     21));
    EXPECT_EQ(KorvaneList({"he3", "decode", he3, out}).status, 0);
    EXPECT_EQ(Text(out), "aaaaabbbcccc");
}

TEST(KorvaneListHe3, DecoderErrorIsOneLineAndWritesNothing) {
    korvane::testing::TempFolder temp;
    const std::string in = temp.MakeFile("plain.txt", "not a container");
    const std::string out = (temp.path() / "out.bin").string();
    const auto run = KorvaneList({"he3", "decode", in, out});
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.err.find("The data either was not compressed with HE3 or is corrupt "
                           "(identification string not found)"),
              std::string::npos);
    // The first newline must also be the last character, which makes the message exactly one line.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_FALSE(std::filesystem::exists(out));

    // An unknown verb is a usage error and ends with status 2, while a missing input file just has
    // to end with something other than 0.
    EXPECT_EQ(KorvaneList({"he3", "squash", "a", "b"}).status, 2);
    EXPECT_NE(KorvaneList({"he3", "decode", temp.Folder() + "missing", out}).status, 0);
}

}  // namespace

namespace {

TEST(KorvaneListCommandLine, HelpAndVersionAnswerOnStandardOutputUsageErrorsOnStandardError) {
    struct Row {
        std::vector<std::string> args;
        int status;
        bool toOut;  // the text on standard output (else on standard error)
        std::string start;
    };
    for (const Row& row : {Row{{"--help"}, 0, true, "usage: korvane-list dump PATH\n"},
                           Row{{"-h"}, 0, true, "usage: korvane-list dump PATH\n"},
                           Row{{"--version"}, 0, true, "korvane-list " KORVANE_VERSION "\n"},
                           Row{{}, 2, false, "usage: "}, Row{{"--frobnicate"}, 2, false, "usage: "},
                           Row{{"dump"}, 2, false, "usage: "}}) {
        const auto run = KorvaneList(row.args);
        // front() must not be called on an empty vector, and the row without arguments has one.
        const std::string shownArgs = row.args.empty() ? "(none)" : row.args.front();
        EXPECT_EQ(run.status, row.status) << shownArgs;
        const std::string& shown = row.toOut ? run.out : run.err;
        const std::string& silent = row.toOut ? run.err : run.out;
        // rfind from position 0 can match at the very start and nowhere else, so this is a test
        // for a prefix.
        EXPECT_EQ(shown.rfind(row.start, 0), 0u) << shownArgs << ": " << shown;
        EXPECT_EQ(silent, "") << shownArgs;
    }
}

}  // namespace

namespace {

TEST(KorvaneListUpdate, AddsTheNewPicturesAndSaysSoInOneLine) {
    korvane::testing::TempFolder temp;
    for (const char* name : {"a.jpg", "b.png", "c.jpg"})
        temp.MakeFile(name);
    const std::string root = temp.path().string();
    // Everything below builds on this scan's list of three entries, so a failure here ends the
    // test.
    ASSERT_EQ(KorvaneList({"scan", root}).status, 0);
    temp.MakeFile("sub/d.jpg");
    temp.MakeFile("e.gif");
    temp.MakeFile("notes.txt");
    temp.MakeFile("f.heic");

    struct Row {
        std::vector<std::string> args;
        int status;
        std::string out;    // standard output, whole
        std::string error;  // the start of standard error
    };
    const std::string list = (temp.path() / "_random.dat").string();
    const std::string other = temp.MakeFolder("empty");
    // The rows run in order on one list. 3 scanned entries and d.jpg and e.gif make 5, with f.heic
    // just counted; --more-formats then brings it in as the sixth. The third row, without that
    // option, keeps it and has no other formats left to tell of.
    for (const Row& row : {
             // A list just built begins its lap when opened: the count stays at 0.
             Row{{"update", root},
                 0,
                 "updated: 5 entries, 2 added, 0 unshown\n"
                 "Other formats: 1 (WebP, AVIF, HEIC, JPEG XL, TIFF; --more-formats takes them "
                 "in)\n",
                 ""},
             Row{{"update", "--more-formats", root},
                 0,
                 "updated: 6 entries, 1 added, 0 unshown\n",
                 ""},
             Row{{"update", root}, 0, "updated: 6 entries, 0 added, 0 unshown\n", ""},
             Row{{"update", "--less-formats", root}, 2, "", "usage: "},
             Row{{"update", other}, 1, "", "korvane-list: " + other},  // no list file
             Row{{"update", list}, 1, "", "korvane-list: " + list + " is not a folder"},
             Row{{"update"}, 2, "", "usage: "},
             Row{{"update", root, root}, 2, "", "usage: "},
         }) {
        const auto run = KorvaneList(row.args);
        const std::string shown = row.args.size() > 1 ? row.args.back() : "(none)";
        EXPECT_EQ(run.status, row.status) << shown;
        EXPECT_EQ(run.out, row.out) << shown;
        // An empty start matches any text, so the rows that succeed are judged by their standard
        // output.
        EXPECT_EQ(run.err.rfind(row.error, 0), 0u) << shown << ": " << run.err;
    }
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "empty" / "_random.dat"))
        << "an update never builds a list";

    // The old entries first, as they were; the new ones after them.
    const auto dump = KorvaneList({"dump", root}).out;
    EXPECT_NE(dump.find("4 0 0 "), std::string::npos) << dump;
    EXPECT_NE(dump.find("unshown=0 entries=6\n"), std::string::npos) << dump;

    // A picture deleted outside: its entry marked removed, and told.
    std::filesystem::remove(temp.path() / "b.png");
    // The count stays at 6 because a missing picture keeps its entry and its place; just its mark
    // changes.
    EXPECT_EQ(KorvaneList({"update", "--more-formats", root}).out,
              "updated: 6 entries, 0 added, 0 unshown\n"
              "Gone: 1 (marked removed: their files are not there)\n");
    // The digit before the name is the removed mark: 1 here, and 0 further down once b.png is
    // back.
    EXPECT_NE(KorvaneList({"dump", root}).out.find(" 0 1 b.png\n"), std::string::npos);

    // Put back by hand (from the trash, say): it rejoins the lap in its place, unshown. A removed
    // picture whose name lies in the stasis folder was set aside there, and stays out.
    temp.MakeFile("b.png");
    std::filesystem::remove(temp.path() / "c.jpg");
    // The one added is b.png coming back, the one gone is c.jpg: a returning picture counts as
    // added although no entry is made for it.
    EXPECT_EQ(KorvaneList({"update", "--more-formats", root}).out,
              "updated: 6 entries, 1 added, 0 unshown\n"
              "Gone: 1 (marked removed: their files are not there)\n");
    temp.MakeFile("c.jpg");
    temp.MakeFile("__stasis/c.jpg");
    EXPECT_EQ(KorvaneList({"update", "--more-formats", root}).out,
              "updated: 6 entries, 0 added, 0 unshown\n");
    const auto back = KorvaneList({"dump", root}).out;
    EXPECT_NE(back.find(" 0 0 b.png\n"), std::string::npos) << back;
    EXPECT_NE(back.find(" 0 1 c.jpg\n"), std::string::npos) << back;

    // An entry that another computer's list points outside the root with is named, and refused
    // alone.
    {
        // The list library writes the entry straight into the file, past the program, so that the
        // file holds a path no scan of this root would give. It becomes entry 7.
        korvane::PictureList marks;
        ASSERT_TRUE(korvane::ReadListFile(list, marks).ok());
        marks.Append("../x.jpg");
        ASSERT_TRUE(korvane::WriteListFile(list, marks).ok());
    }
    const auto checked = KorvaneList({"check", root});
    // A refused entry does not make the list unsound: the check still ends with 0.
    EXPECT_EQ(checked.status, 0);
    EXPECT_EQ(checked.out,
              "ok: 7 entries, 0 unshown\nrefused: entry 7 points outside the root "
              "folder: " +
                  korvane::testing::Native("../x.jpg") + "\n");

    // A damaged list is told, and left as it is.
    std::filesystem::resize_file(list, 9);
    const auto damaged = KorvaneList({"update", root});
    EXPECT_EQ(damaged.status, 1);
    EXPECT_NE(damaged.err.find("is not a sound list file"), std::string::npos) << damaged.err;
    // Still the nine bytes it was cut to, so the failed update wrote nothing over it.
    EXPECT_EQ(std::filesystem::file_size(list), 9u);
}

}  // namespace

#ifndef _WIN32
namespace {

// A manual page as man shows it, on lines long enough that nothing is broken or hyphenated.
std::string Manual(const std::string& page) {
    // The phrases looked for must not be split over two lines, hence the width of 1000; what man
    // says on standard error is dropped so that it cannot mix with the page.
    const korvane::testing::CommandResult shown = korvane::testing::RunCommand(
        "MANWIDTH=1000 MAN_KEEP_FORMATTING= man -P cat -l " KORVANE_SOURCE_DIR "/app/desktop/" +
        page + " 2>/dev/null");
    EXPECT_EQ(shown.status, 0) << page;
    return shown.out;
}

}  // namespace

// The manual pages say what the programs print, without a stray font letter, and say when the lap
// is saved as the README does.
TEST(ManualPages, SayWhatTheProgramsPrintAndWhenTheLapIsSaved) {
    const std::string list = Manual("korvane-list.1");
    EXPECT_NE(list.find("updated: m entries, k added, n unshown,"), std::string::npos);
    EXPECT_NE(list.find("Gone: g."), std::string::npos);
    // Matches a font letter left at the end of a word, such as "listR." from a mistyped font
    // change.
    const std::regex strayFont("[a-z]+[BIR][.,;]");
    std::smatch stray;
    EXPECT_FALSE(std::regex_search(list, stray, strayFont)) << stray.str();
    const std::string viewer = Manual("korvane.1");
    EXPECT_FALSE(std::regex_search(viewer, stray, strayFont)) << stray.str();
    // The README is read raw, so its phrases are found just when they stand on one line of the
    // source.
    const std::string readme = Text(KORVANE_SOURCE_DIR "/README.md");
    for (const std::string* text : {&viewer, &readme}) {
        EXPECT_NE(text->find("in the background"), std::string::npos);
        EXPECT_NE(text->find("a few seconds"), std::string::npos);
        // This phrase must be absent from both texts, unlike the two above.
        EXPECT_EQ(text->find("within a minute"), std::string::npos);
    }
}
#endif
