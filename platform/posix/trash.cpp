#include "platform/trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>  // renameat2, RENAME_NOREPLACE
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/filesystem.h"
#include "platform/percent.h"
#include "platform/posix/write_all.h"

namespace korvane::platform {

namespace {

std::string Why(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// A folder of the user's own: made with mode 0700 when missing; one that is a link, or not a
// folder, or another user's, is not used.
bool OwnFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

std::string HomeTrash() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/')
        return std::string(data) + "/Trash";
    const char* home = std::getenv("HOME");
    return home != nullptr && home[0] != '\0' ? std::string(home) + "/.local/share/Trash"
                                              : std::string();
}

// Makes path and the folders above it, each of the user's own.
bool MakeFolders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        ::mkdir(path.substr(0, slash).c_str(), 0700);
    }
    return OwnFolder(path);
}

std::string FolderPart(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The top directory of the file system that holds path (absolute): the last folder upward on the
// same device.
std::string TopDirectory(const std::string& path, dev_t device) {
    std::string top = FolderPart(path);
    while (top != "/") {
        const std::string up = FolderPart(top);
        struct stat st {};
        if (::stat(up.c_str(), &st) != 0 || st.st_dev != device)
            break;
        top = up;
    }
    return top;
}

// The trash of the top directory: $top/.Trash/$uid when $top/.Trash is a sticky folder and not a
// link, else $top/.Trash-$uid. Empty when neither can be had.
std::string TopDirectoryTrash(const std::string& top) {
    const std::string base = top == "/" ? std::string() : top;
    const std::string uid = std::to_string(::getuid());
    struct stat st {};
    if (::lstat((base + "/.Trash").c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
        (st.st_mode & S_ISVTX) != 0) {
        const std::string shared = base + "/.Trash/" + uid;
        if (OwnFolder(shared))
            return shared;
    }
    const std::string own = base + "/.Trash-" + uid;
    return OwnFolder(own) ? own : std::string();
}

// The path with its folder as the file system has it: a root named through a link lies on the file
// system the link leads to, and that one's top directory takes its trash.
std::string Resolved(const std::string& path) {
    const auto slash = path.find_last_of('/');
    char* real = ::realpath(FolderPart(path).c_str(), nullptr);
    if (real == nullptr)
        return path;
    std::string folder(real);
    std::free(real);
    return (folder == "/" ? std::string() : folder) + path.substr(slash);
}

// Bytes as a trash record's Path keeps them: letters, digits, "-._~/" as they are, every other
// byte as %XX.
std::string Escaped(const std::string& path) {
    return PercentEncoded(path, [](unsigned char b) {
        return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
               (b != 0 && std::strchr("-._~/", b) != nullptr);
    });
}

}  // namespace

TrashResult MoveToTrash(const std::string& path) {
    const std::string original = Resolved(AbsolutePath(path));
    struct stat file {};
    if (::lstat(original.c_str(), &file) != 0)
        return {std::nullopt, Why(original)};

    // The home trash when it is on the file's file system; otherwise the top directory's: a file
    // is never copied into the trash across file systems.
    std::string trash = HomeTrash();
    std::string recorded = original;
    struct stat home {};
    if (trash.empty() || !MakeFolders(trash) || ::stat(trash.c_str(), &home) != 0 ||
        home.st_dev != file.st_dev) {
        const std::string top = TopDirectory(original, file.st_dev);
        trash = TopDirectoryTrash(top);
        if (trash.empty()) {
            return {std::nullopt,
                    "no trash can be made on the file system of " + original + " (in " + top + ")"};
        }
        // A top directory's trash records paths below the top directory.
        if (top != "/")
            recorded = original.substr(top.size() + 1);
        else
            recorded = original.substr(1);
    }
    const std::string files = trash + "/files", info = trash + "/info";
    if (!OwnFolder(files) || !OwnFolder(info))
        return {std::nullopt, Why(trash)};

    // The record comes first, made exclusively: its name is the file's in the trash. A name that
    // is taken (in either folder) gets a number.
    const std::string name = original.substr(original.find_last_of('/') + 1);
    char date[32];
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    const std::string record =
        "[Trash Info]\nPath=" + Escaped(recorded) + "\nDeletionDate=" + date + "\n";
    for (int n = 1; n < 10000; ++n) {
        const std::string trashedName = n == 1 ? name : name + "." + std::to_string(n);
        const std::string infoPath = info + "/" + trashedName + ".trashinfo";
        const std::string trashed = files + "/" + trashedName;
        const int fd =
            ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return {std::nullopt, Why(infoPath)};
        }
        struct stat taken {};
        if (::lstat(trashed.c_str(), &taken) == 0) {  // a file without its record: not ours
            ::close(fd);
            ::unlink(infoPath.c_str());
            continue;
        }
        const bool written = posix::WriteAll(fd, record.data(), record.size()) && ::fsync(fd) == 0;
        ::close(fd);
        if (!written || ::rename(original.c_str(), trashed.c_str()) != 0) {
            const std::string why = Why(written ? original : infoPath);
            ::unlink(infoPath.c_str());
            return {std::nullopt, why};
        }
        return {TrashedFile{original, trashed, infoPath, StampOfEntry(trashed)}, {}};
    }
    return {std::nullopt, "the trash holds too many files named " + name};
}

std::optional<std::string> RestoreFromTrash(const TrashedFile& place) {
    if (place.trashed.empty())
        return "the trash does not tell where " + place.original + " went";
    // Emptied, and perhaps another file of that name sent since: that one is somebody else's.
    if (!place.sent.exists || StampOfEntry(place.trashed) != place.sent)
        return place.original + " is no longer in the trash";
    // Never over another file: a rename that refuses to replace; where the file system has none,
    // a hard link (which cannot replace anything either) and the trashed name let go.
    if (::renameat2(AT_FDCWD, place.trashed.c_str(), AT_FDCWD, place.original.c_str(),
                    RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST)
            return place.original + " is taken";
        if (errno != EINVAL && errno != ENOSYS)
            return Why(place.original);
        if (::link(place.trashed.c_str(), place.original.c_str()) != 0)
            return errno == EEXIST ? place.original + " is taken" : Why(place.original);
        ::unlink(place.trashed.c_str());
    }
    if (!place.info.empty())
        ::unlink(place.info.c_str());
    return std::nullopt;
}

}  // namespace korvane::platform
