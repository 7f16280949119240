#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace korvane::testing {

struct CommandResult {
    int status = -1;  // the exit status, -1 when the command did not exit normally
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs a shell command line (its arguments quoted by the caller) and collects what it printed.
inline CommandResult RunCommand(const std::string& command) {
    static int serial = 0;
    const auto base =
        std::filesystem::temp_directory_path() /
        ("korvane-run-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
    const std::string out = base.string() + ".out", err = base.string() + ".err";
    const int raw = std::system((command + " >'" + out + "' 2>'" + err + "'").c_str());
    auto slurp = [](const std::string& path) {
        std::ifstream in(path);
        std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        std::filesystem::remove(path);
        return text;
    };
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
}

}  // namespace korvane::testing
