// The freedesktop trash of our own: where a file goes, its record, and the way back.
#include "platform/trash.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/file_bytes.h"
#include "support/temp_folder.h"

namespace korvane::platform {
namespace {

namespace fs = std::filesystem;

std::string Text(const std::string& path) {
    const auto bytes = testing::Slurp(path);
    return {bytes.begin(), bytes.end()};
}

// A home of the test's own, so that the trash is a fresh one below the temporary folder.
class Trash : public ::testing::Test {
  protected:
    void SetUp() override {
        const char* data = std::getenv("XDG_DATA_HOME");
        saved_ = data != nullptr ? data : "";
        ::setenv("XDG_DATA_HOME", (temp.Folder() + "data").c_str(), 1);
    }
    void TearDown() override { ::setenv("XDG_DATA_HOME", saved_.c_str(), 1); }
    std::string HomeTrash() const { return temp.Folder() + "data/Trash"; }

    testing::TempFolder temp;

  private:
    std::string saved_;
};

TEST_F(Trash, AFileGoesToTheHomeTrashWithItsRecordAndComesBack) {
    // A name that is no UTF-8, and one that is already in the trash: both go, both come back.
    const std::string odd = temp.MakeFile("pics/caf\xE9 1.jpg", "odd bytes");
    const std::string first = temp.MakeFile("pics/a.jpg", "first");
    const std::string second = temp.MakeFile("other/a.jpg", "second");
    const TrashResult oddTrashed = MoveToTrash(odd);
    const TrashResult firstTrashed = MoveToTrash(first);
    const TrashResult secondTrashed = MoveToTrash(second);
    ASSERT_TRUE(oddTrashed.ok()) << oddTrashed.why;
    ASSERT_TRUE(firstTrashed.ok()) << firstTrashed.why;
    ASSERT_TRUE(secondTrashed.ok()) << secondTrashed.why;
    EXPECT_FALSE(fs::exists(odd));
    EXPECT_EQ(oddTrashed.place->trashed, HomeTrash() + "/files/caf\xE9 1.jpg");
    EXPECT_EQ(firstTrashed.place->trashed, HomeTrash() + "/files/a.jpg");
    EXPECT_EQ(secondTrashed.place->trashed, HomeTrash() + "/files/a.jpg.2") << "a new name";
    const std::string record = Text(oddTrashed.place->info);
    EXPECT_EQ(record.rfind("[Trash Info]\nPath=", 0), 0u) << record;
    EXPECT_NE(record.find("/pics/caf%E9%201.jpg\nDeletionDate=20"), std::string::npos) << record;
    EXPECT_EQ(Text(secondTrashed.place->trashed), "second");

    // Back, never over another file.
    temp.MakeFile("other/a.jpg", "in its place now");
    EXPECT_EQ(RestoreFromTrash(*secondTrashed.place), second + " is taken");
    EXPECT_EQ(Text(second), "in its place now");
    EXPECT_TRUE(fs::exists(secondTrashed.place->trashed)) << "nothing changed";
    for (const TrashResult* t : {&oddTrashed, &firstTrashed}) {
        EXPECT_EQ(RestoreFromTrash(*t->place), std::nullopt);
        EXPECT_FALSE(fs::exists(t->place->trashed));
        EXPECT_FALSE(fs::exists(t->place->info));
    }
    EXPECT_EQ(Text(odd), "odd bytes");
    EXPECT_EQ(Text(first), "first");
    EXPECT_FALSE(MoveToTrash(temp.Folder() + "missing.jpg").ok());
}

TEST_F(Trash, OnAnotherFileSystemTheTopDirectoryHasTheTrash) {
    const std::string mount = temp.MakeFolder("stick");
    if (::geteuid() != 0 || ::mount("none", mount.c_str(), "tmpfs", 0, "size=4m") != 0)
        GTEST_SKIP() << "a file system of its own needs root and a tmpfs mount here";
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount(at.c_str()); }
    } unmount{mount};
    const std::string uid = std::to_string(::getuid());

    // No .Trash there: .Trash-$uid is made, the record names the path below the top directory.
    fs::create_directories(mount + "/sub");
    std::ofstream(mount + "/sub/x.jpg") << "on the stick";
    const TrashResult own = MoveToTrash(mount + "/sub/x.jpg");
    ASSERT_TRUE(own.ok()) << own.why;
    EXPECT_EQ(own.place->trashed, mount + "/.Trash-" + uid + "/files/x.jpg");
    EXPECT_NE(Text(own.place->info).find("\nPath=sub/x.jpg\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(HomeTrash() + "/files/x.jpg")) << "never copied across";
    EXPECT_EQ(RestoreFromTrash(*own.place), std::nullopt);
    EXPECT_EQ(Text(mount + "/sub/x.jpg"), "on the stick");

    // Named through a link (a root opened as ~/pics -> the stick's sub): still the top
    // directory's trash, not one made inside the root.
    fs::create_directory_symlink(mount + "/sub", temp.Folder() + "pics");
    const TrashResult linked = MoveToTrash(temp.Folder() + "pics/x.jpg");
    ASSERT_TRUE(linked.ok()) << linked.why;
    EXPECT_EQ(linked.place->trashed, mount + "/.Trash-" + uid + "/files/x.jpg");
    EXPECT_FALSE(fs::exists(mount + "/sub/.Trash-" + uid));
    EXPECT_EQ(RestoreFromTrash(*linked.place), std::nullopt);
    EXPECT_EQ(Text(mount + "/sub/x.jpg"), "on the stick");

    // A sticky .Trash shared by all: the user's folder in it.
    fs::create_directory(mount + "/.Trash");
    fs::permissions(mount + "/.Trash", fs::perms::all | fs::perms::sticky_bit);
    const TrashResult shared = MoveToTrash(mount + "/sub/x.jpg");
    ASSERT_TRUE(shared.ok()) << shared.why;
    EXPECT_EQ(shared.place->trashed, mount + "/.Trash/" + uid + "/files/x.jpg");
    EXPECT_EQ(RestoreFromTrash(*shared.place), std::nullopt);

    // No trash can be had there (its folder a link, the shared one not sticky): the file stays.
    fs::permissions(mount + "/.Trash", fs::perms::all);
    fs::remove_all(mount + "/.Trash-" + uid);
    fs::create_directory_symlink(temp.Folder(), mount + "/.Trash-" + uid);
    const TrashResult refused = MoveToTrash(mount + "/sub/x.jpg");
    EXPECT_FALSE(refused.ok());
    EXPECT_NE(refused.why.find("no trash can be made"), std::string::npos) << refused.why;
    EXPECT_EQ(Text(mount + "/sub/x.jpg"), "on the stick");
}

// A picture that is a relative link goes as a link, points nowhere while in the trash, and still
// comes back (what it points to never moves).
TEST_F(Trash, ALinkGoesAsItselfAndComesBack) {
    temp.MakeFile("pics/real/photo.jpg", "the picture");
    const std::string link = temp.Folder() + "pics/photo.jpg";
    fs::create_symlink("real/photo.jpg", link);
    const TrashResult sent = MoveToTrash(link);
    ASSERT_TRUE(sent.ok()) << sent.why;
    EXPECT_TRUE(fs::is_symlink(sent.place->trashed));
    EXPECT_EQ(Text(temp.Folder() + "pics/real/photo.jpg"), "the picture");
    EXPECT_EQ(RestoreFromTrash(*sent.place), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(Text(link), "the picture");
}

TEST_F(Trash, OnlyTheFileSentComesBack) {
    // Sent, the trash emptied by the desktop, another program's a.jpg sent since: that one stays
    // where it is, with its record.
    const std::string ours = temp.MakeFile("pics/a.jpg", "ours");
    const TrashResult sent = MoveToTrash(ours);
    ASSERT_TRUE(sent.ok()) << sent.why;
    fs::remove(sent.place->trashed);
    fs::remove(sent.place->info);
    const std::string theirs = temp.MakeFile("elsewhere/a.jpg", "theirs");
    const TrashResult other = MoveToTrash(theirs);
    ASSERT_TRUE(other.ok()) << other.why;
    ASSERT_EQ(other.place->trashed, sent.place->trashed) << "the same name in the trash";

    const auto why = RestoreFromTrash(*sent.place);
    ASSERT_TRUE(why.has_value());
    EXPECT_NE(why->find("no longer in the trash"), std::string::npos) << *why;
    EXPECT_FALSE(fs::exists(ours));
    EXPECT_EQ(Text(other.place->trashed), "theirs");
    EXPECT_TRUE(fs::exists(other.place->info)) << "their record stays";

    // Emptied and nothing sent since: told as well.
    fs::remove(other.place->trashed);
    EXPECT_TRUE(RestoreFromTrash(*other.place).has_value());
}

TEST_F(Trash, TheDesktopsTrashListsAndRestoresWhatOursSent) {
    // GIO's trash (GVfs, on a session bus of its own) is the file managers': it lists what ours
    // sent there, with the place it came from, and puts it back.
    if (std::system("command -v gio >/dev/null && command -v dbus-run-session >/dev/null && "
                    "dbus-run-session -- gio info trash:/// >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "GIO's trash (gvfs, dbus-daemon) is not installed";
    const std::string file = temp.MakeFile("pics/two words.jpg", "picture");
    const TrashResult ours = MoveToTrash(file);
    ASSERT_TRUE(ours.ok()) << ours.why;
    const std::string listed = temp.Folder() + "listed.txt";
    const std::string session = "XDG_RUNTIME_DIR='" + temp.MakeFolder("run") +
                                "' dbus-run-session -- sh -c '" + "gio trash --list >\"" + listed +
                                "\" && gio trash --restore \"trash:///two%20words.jpg\"'" +
                                " 2>/dev/null";
    ::chmod((temp.Folder() + "run").c_str(), 0700);
    ASSERT_EQ(std::system(session.c_str()), 0) << session;
    EXPECT_EQ(Text(listed), "trash:///two%20words.jpg\t" + file + "\n");
    EXPECT_EQ(Text(file), "picture") << "restored by the desktop's trash";
    EXPECT_FALSE(fs::exists(ours.place->trashed));
    EXPECT_FALSE(fs::exists(ours.place->info));
}

TEST_F(Trash, GioWritesTheRecordWeWrite) {
    // gio's own trash writes the same record for the same file: our escaping and layout are the
    // desktop's, so its trash lists and restores what ours sent there.
    if (std::system("command -v gio >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "gio (libglib2.0-bin) is not installed";
    const std::string file = temp.MakeFile("pics/x y%z\xE9#.jpg");
    const TrashResult ours = MoveToTrash(file);
    ASSERT_TRUE(ours.ok()) << ours.why;
    const std::string ourRecord = Text(ours.place->info);
    ASSERT_EQ(RestoreFromTrash(*ours.place), std::nullopt);
    const std::string gio = "gio trash '" + file + "'";
    ASSERT_EQ(std::system(gio.c_str()), 0) << gio;
    const std::string gioRecord = Text(ours.place->info);  // the same name: the trash was empty
    const auto path = [](const std::string& r) { return r.substr(0, r.find("\nDeletionDate=")); };
    EXPECT_EQ(path(ourRecord), path(gioRecord));
    EXPECT_EQ(ourRecord.size(), gioRecord.size()) << ourRecord << gioRecord;
}

}  // namespace
}  // namespace korvane::platform
