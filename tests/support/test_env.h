#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace korvane::testing {

// Points HOME and the XDG folders into the build tree before any test runs, so that no test (nor a
// program it starts) sees the user's real settings, trash or home; widgets go offscreen. Each test
// program gets a home of its own, so that programs running side by side share neither settings nor
// the single-instance lock; it is removed when the program ends.
inline void IsolateFromUserHome() {
    static const std::string home = std::string(KORVANE_TEST_HOME) + "/" + std::to_string(::getpid());
    const std::string runtime = home + "/runtime";
    std::filesystem::create_directories(home + "/config");
    std::filesystem::create_directories(home + "/data");
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    });
}

}  // namespace korvane::testing
