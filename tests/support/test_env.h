#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace korvane::testing {

inline int ProcessId() {
#ifdef _WIN32
    return ::_getpid();
#else
    return ::getpid();
#endif
}

// Sets an environment variable (and, without overwrite, only when it is not set yet).
inline void SetEnv(const char* name, const std::string& value, bool overwrite = true) {
    if (!overwrite && std::getenv(name) != nullptr)
        return;
#ifdef _WIN32
    ::_putenv_s(name, value.c_str());
#else
    ::setenv(name, value.c_str(), 1);
#endif
}

// Points HOME and the XDG folders into the build tree before any test runs, so that no test (nor a
// program it starts) sees the user's real settings, trash or home; widgets go offscreen. Each test
// program gets a home of its own, so that programs running side by side share neither settings nor
// the single-instance lock; it is removed when the program ends.
inline void IsolateFromUserHome() {
    static const std::string home =
        std::string(KORVANE_TEST_HOME) + "/" + std::to_string(ProcessId());
    const std::string runtime = home + "/runtime";
    std::filesystem::create_directories(home + "/config");
    std::filesystem::create_directories(home + "/data");
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    SetEnv("HOME", home);
    SetEnv("XDG_CONFIG_HOME", home + "/config");
    SetEnv("XDG_DATA_HOME", home + "/data");
    SetEnv("XDG_RUNTIME_DIR", runtime);
    SetEnv("QT_QPA_PLATFORM", "offscreen", false);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(home, ignored);
    });
}

}  // namespace korvane::testing
