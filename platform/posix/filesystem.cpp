/*
 * Answers questions about paths with direct system calls and keeps no state between them. The
 * checks go through stat, which follows symbolic links, and turn an empty path away first. A
 * failing system call shows only in the result: false, an empty text, or the path unchanged when
 * the working folder cannot be read.
 */
#include "platform/filesystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string_view>
#include <vector>

namespace korvane::platform {

bool PathExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool SurelyAbsent(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) == 0)
        return false;
    // ENOTDIR covers "a/b" where a is a plain file. Other errors, such as EACCES, leave the
    // question open.
    return errno == ENOENT || errno == ENOTDIR;
}

std::string AbsolutePath(const std::string& path) {
    if (path.empty() || path.front() == '/')
        return path;
    std::vector<char> folder(PATH_MAX);
    // ERANGE means the folder's name did not fit, so the buffer doubles until it does.
    while (::getcwd(folder.data(), folder.size()) == nullptr) {
        if (errno != ERANGE)
            return path;
        folder.resize(folder.size() * 2);
    }
    std::string absolute(folder.data());
    if (absolute.back() != '/')
        absolute.push_back('/');
    // "./pics" and "pics" name the same folder: the leading "./" is left out.
    std::string_view rest(path);
    // In /home/u, "././pics" gives "/home/u/pics", and "." gives "/home/u/".
    while (rest.starts_with("./"))
        rest.remove_prefix(2);
    return absolute.append(rest == "." ? std::string_view() : rest);
}

bool OpensAsFile(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) {
        return false;
    }
    // O_NONBLOCK keeps a FIFO without a writer from blocking the probe.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    return ::close(fd) == 0;
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {};
    struct stat sb {};
    return !a.empty() && !b.empty() && ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::string ExecutablePath() {
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) {
            return {};
        }
        // readlink cuts a long target silently and adds no terminator: a completely filled buffer
        // may hold a cut path, so it is read again with twice the room.
        if (static_cast<size_t>(n) < buffer.size()) {
            return std::string(buffer.data(), static_cast<size_t>(n));
        }
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace korvane::platform
