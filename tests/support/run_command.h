/*
 * Runs a child process to its end and hands back its exit status with what it wrote to standard
 * output and standard error. Each run sends the two streams to temporary files, which Collect
 * reads and deletes once the child is done. On Windows RunProgram starts the process itself;
 * elsewhere it quotes the arguments and goes through RunCommand and the shell.
 */
#pragma once

#ifdef _WIN32
#include "platform/windows/win32.h"
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/test_env.h"

namespace korvane::testing {

struct CommandResult {
    int status = -1;  // the exit status, -1 when the command did not exit normally
    std::string out;  // standard output
    std::string err;  // standard error
};

namespace detail {

struct OutputFiles {
    OutputFiles() {
        static int serial = 0;
        // The process id keeps test programs running side by side apart, the serial the runs
        // within one process.
        const auto base =
            std::filesystem::temp_directory_path() /
            ("korvane-run-" + std::to_string(ProcessId()) + "-" + std::to_string(++serial));
        out = base.string() + ".out";
        err = base.string() + ".err";
    }
    CommandResult Collect(int status) const {
        auto slurp = [](const std::string& path) {
            std::ifstream in(path);
            std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
            // Windows does not delete a file this stream still holds open, so it closes before the
            // removal.
            in.close();
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
            return text;
        };
        return {status, slurp(out), slurp(err)};
    }
    std::string out, err;
};

}  // namespace detail

#ifndef _WIN32
// Runs a shell command line (its arguments quoted by the caller) and collects what it printed.
inline CommandResult RunCommand(const std::string& command) {
    const detail::OutputFiles files;
    // The redirections bind to the last command of the line alone: of "a; b" only b's output is
    // collected.
    const int raw = std::system((command + " >'" + files.out + "' 2>'" + files.err + "'").c_str());
    return files.Collect(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1);
}
#endif

// Runs a program with the given arguments, each passed exactly as it is, and collects what it
// printed.
inline CommandResult RunProgram(const std::string& program, const std::vector<std::string>& args) {
#ifdef _WIN32
    // One command line, quoted as the C runtime splits it again: backslashes before a quote are
    // doubled, quotes escaped.
    const auto quote = [](const std::string& arg) {
        std::string quoted = "\"";
        std::size_t backslashes = 0;
        for (const char c : arg) {
            if (c == '\\') {
                ++backslashes;
                continue;
            }
            // One backslash before a quote becomes 1 * 2 + 1 = 3, the last escaping the quote;
            // before any other character the run is written as it was, so C:\dir keeps its single
            // one.
            quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
            backslashes = 0;
            quoted.push_back(c);
        }
        // The closing quote comes next, and an odd run of backslashes would escape it.
        quoted.append(backslashes * 2, '\\');
        return quoted + "\"";
    };
    std::string line = quote(program);
    for (const std::string& arg : args)
        line += " " + quote(arg);
    const detail::OutputFiles files;
    // TRUE makes the file handles inheritable, which the child needs to write to them.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const auto create = [&inherit](const std::string& path) {
        return ::CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    platform::win32::Handle out(create(files.out)), err(create(files.err));
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out.get();
    startup.hStdError = err.get();
    PROCESS_INFORMATION process{};
    // Stays -1 when the process cannot be started.
    int status = -1;
    if (::CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                         &startup, &process)) {
        ::WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        if (::GetExitCodeProcess(process.hProcess, &code))
            status = static_cast<int>(code);
        ::CloseHandle(process.hThread);
        ::CloseHandle(process.hProcess);
    }
    // Both are given up before Collect, which could not delete the files while they were open
    // here.
    out.Reset();
    err.Reset();
    return files.Collect(status);
#else
    const auto quote = [](const std::string& arg) {
        std::string quoted = "'";
        // Nothing can be escaped inside single quotes, so a quote closes the string, adds an
        // escaped quote and opens it again: it's becomes 'it'\''s'.
        for (const char c : arg)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return quoted + "'";
    };
    std::string line = quote(program);
    for (const std::string& arg : args)
        line += " " + quote(arg);
    return RunCommand(line);
#endif
}

}  // namespace korvane::testing
