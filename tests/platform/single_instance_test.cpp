/*
 * Checks the one-instance lock and the choice of the user's private folder against real processes,
 * folders and file modes. The first test holds the lock in its own process and starts the built
 * program as a second one. The others steer UserTempFolder through environment variables, which
 * ScopedEnv puts back on leaving its scope, so one case's settings do not reach the next.
 */
#include "platform/single_instance.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/user_temp.h"
#include "support/run_command.h"
#include "support/temp_folder.h"

namespace korvane::platform {
namespace {

using State = SingleInstance::State;

TEST(SingleInstance, SecondStartOfTheProgramEndsSilentlyAndTouchesNothing) {
    const SingleInstance running("korvane.lock");
    ASSERT_EQ(running.state(), State::Acquired);

    testing::TempFolder temp;
    temp.MakeFile("a.jpg");
    // A second start that hangs is ended by timeout after 20 seconds with a non-zero status, so
    // the test fails instead of waiting forever.
    const auto run =
        testing::RunCommand("timeout 20 '" KORVANE_BINARY "' '" + temp.path().string() + "'");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out + run.err, "");
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "_random.dat"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(temp.path()), {}), 1);
}

// Restores an environment variable when the test ends.
class ScopedEnv {
  public:
    // Keeps the pointer to the name, so the name must outlive the object, as a literal does. The
    // old value is copied because setenv may overwrite what getenv returned. A null value unsets
    // the variable.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

  private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(UserTempFolder, FallsBackToPrivateFolderAndRefusesAnOpenOne) {
    testing::TempFolder temp;
    const ScopedEnv runtime("XDG_RUNTIME_DIR", nullptr);
    // A plain file stands where the cache folder would be, so no folder can be made below it.
    const ScopedEnv cache("XDG_CACHE_HOME", temp.MakeFile("not-a-folder").c_str());
    const ScopedEnv tmp("TMPDIR", temp.path().c_str());

    const std::string own = temp.Folder() + "korvane-" + std::to_string(::getuid());
    EXPECT_EQ(UserTempFolder(), own + "/");
    struct stat st {};
    ASSERT_EQ(::stat(own.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    ::chmod(own.c_str(), 0755);
    EXPECT_EQ(UserTempFolder(), std::nullopt);
    // Without a lock folder nothing is known, and the program goes on as the only instance.
    EXPECT_EQ(SingleInstance("x.lock").state(), State::Unavailable);
}

}  // namespace
}  // namespace korvane::platform

namespace korvane::platform {
namespace {

TEST(UserTempFolder, ARuntimeFolderOthersCanWriteInIsPassedOver) {
    testing::TempFolder temp;
    const std::string shared = temp.MakeFolder("shared");
    ::chmod(shared.c_str(), 0777);
    const std::string own = temp.MakeFolder("own");
    ::chmod(own.c_str(), 0700);
    const ScopedEnv cache("XDG_CACHE_HOME", (temp.Folder() + "cache").c_str());
    {
        const ScopedEnv runtime("XDG_RUNTIME_DIR", own.c_str());
        EXPECT_EQ(UserTempFolder(), own + "/");
    }
    {
        const ScopedEnv runtime("XDG_RUNTIME_DIR", shared.c_str());
        EXPECT_EQ(UserTempFolder(), temp.Folder() + "cache/korvane/");
    }
    // The link leads to the folder accepted above, so being a link is the one ground for passing
    // it over.
    std::filesystem::create_directory_symlink(own, temp.Folder() + "link");
    const ScopedEnv runtime("XDG_RUNTIME_DIR", (temp.Folder() + "link").c_str());
    EXPECT_EQ(UserTempFolder(), temp.Folder() + "cache/korvane/") << "a link is no private folder";
}

}  // namespace
}  // namespace korvane::platform
