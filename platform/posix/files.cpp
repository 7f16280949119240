#include "platform/files.h"

#include "platform/posix/write_all.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

#include "platform/lock_file.h"
#include "platform/memory.h"
#include "platform/temp_names.h"

namespace korvane::platform {

namespace {

class ReadBytes final : public FileBytes {
  public:
    explicit ReadBytes(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::span<const std::uint8_t> Bytes() const override { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
};

using posix::WriteAll;

}  // namespace

std::unique_ptr<FileBytes> ReadFileBytes(const std::string& path, std::string* why) {
    return ReadFileBytes(path, ReadRules{}, why);
}

std::unique_ptr<FileBytes> ReadFileBytes(const std::string& path, const ReadRules& rules,
                                         std::string* why) {
    const auto refuse = [why](std::string reason) -> std::unique_ptr<FileBytes> {
        if (why != nullptr)
            *why = std::move(reason);
        return nullptr;
    };
    // O_NONBLOCK: a FIFO without a writer must not hold the open up; it is refused just after.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK |
                                            (rules.ownFileOnly ? O_NOFOLLOW : 0));
    if (fd < 0) {
        if (rules.ownFileOnly && errno == ELOOP)
            return refuse("a symbolic link, not a file of its own");
        return refuse(std::strerror(errno));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse("not a regular file");
    }
    if (rules.ownFileOnly && st.st_uid != ::geteuid()) {
        ::close(fd);
        return refuse("the file belongs to another user");
    }
    // Read, not mapped: a mapped file that another process truncates kills the reader with SIGBUS.
    const auto size = static_cast<std::size_t>(st.st_size);
    if (rules.checkHead) {
        std::vector<std::uint8_t> head(std::min(rules.headBytes, size));
        std::size_t n = 0;
        while (n < head.size()) {
            const ssize_t got =
                ::pread(fd, head.data() + n, head.size() - n, static_cast<off_t>(n));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                const int error = errno;
                ::close(fd);
                return refuse(std::strerror(error));
            }
            if (got == 0)
                break;
            n += static_cast<std::size_t>(got);
        }
        if (auto reason = rules.checkHead({head.data(), n}, size)) {
            ::close(fd);
            return refuse(std::move(*reason));
        }
    }
    std::vector<std::uint8_t> bytes;
    try {
        bytes = LargeBuffer(size + 1);  // one byte more shows a file that grew meanwhile
    } catch (const std::bad_alloc&) {
        ::close(fd);
        return refuse("not enough memory to read the file");
    }
    std::size_t done = 0;
    int error = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = errno;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (error != 0)
        return refuse(std::strerror(error));
    if (done != size)
        return refuse("the file changed while it was read");
    bytes.resize(size);
    return std::make_unique<ReadBytes>(std::move(bytes));
}

namespace {

FileStamp StampOfStat(const struct stat& st) {
    return {true, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::uint64_t>(st.st_size),
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

}  // namespace

FileStamp StampOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? StampOfStat(st) : FileStamp{};
}

FileStamp StampOfEntry(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? StampOfStat(st) : FileStamp{};
}

namespace {

// The folder of target, ending with '/' ("./" for a bare name).
std::string FolderOf(const std::string& target) {
    const std::size_t slash = target.rfind('/');
    return slash == std::string::npos ? "./" : target.substr(0, slash + 1);
}

}  // namespace

std::vector<Temporary> TemporariesOf(const std::string& target) {
    std::vector<Temporary> found;
    const std::string folder = FolderOf(target);
    const std::string targetName = target.substr(target.rfind('/') + 1);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return found;
    const std::int64_t now = static_cast<std::int64_t>(::time(nullptr));
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsTempNameOf(entry->d_name, targetName))
            continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
            continue;
        }
        const int fd = ::openat(::dirfd(dir), entry->d_name,
                                O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
        if (fd < 0)
            continue;
        std::uint8_t head[4] = {};
        const ssize_t n = ::read(fd, head, sizeof head);
        ::close(fd);
        if (n >= 0) {
            found.push_back({folder + entry->d_name,
                             now - static_cast<std::int64_t>(st.st_mtim.tv_sec),
                             !LooksUnfinished(head, static_cast<std::size_t>(n))});
        }
    }
    ::closedir(dir);
    return found;
}

namespace {

// A share refuses a rename over a file that another computer has open (it reads the list; SMB
// says "access denied", Samba through smbnetfs EEXIST).
bool IsRefusal(int error) {
    return error == EEXIST || error == EACCES || error == EBUSY || error == EPERM;
}

// step asked again for a while when the file system refuses it; errno tells the last refusal.
template <typename Step>
bool Retried(const Step& step) {
    for (int attempt = 0; attempt < kReplaceAttempts; ++attempt) {
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(kReplacePauseMs));
        if (step())
            return true;
        if (!IsRefusal(errno))
            return false;
    }
    return false;
}

// The bytes of from written over to's, in place; errno tells a failure.
bool CopyInto(const std::string& from, const std::string& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    // (a share's client that still knows to for a moment after another computer removed it tells
    // it missing, where it would make it: a refusal, asked again)
    if (out < 0 && errno == ENOENT)
        errno = EBUSY;
    bool copied = out >= 0;
    std::uint8_t buffer[1 << 16];
    for (ssize_t n = 0; copied && (n = ::read(in, buffer, sizeof buffer)) != 0;)
        copied = n > 0 && WriteAll(out, buffer, static_cast<std::size_t>(n));
    copied = copied && ::fsync(out) == 0;
    int error = errno;
    ::close(in);
    if (out >= 0 && ::close(out) != 0 && copied) {
        copied = false;
        error = errno;
    }
    errno = error;
    return copied;
}

// Whether this process's descriptors can be named as files (/proc is mounted).
bool ProcessFilesVisible() {
    return ::access("/proc/self/fd", X_OK) == 0;
}

}  // namespace

AtomicFileWriter::AtomicFileWriter(const std::string& target) : target_(target) {
    const std::string folder = FolderOf(target);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // A file without a name first: killed before Commit, the writer leaves nothing. It is given
    // its name through /proc, so without /proc (a chroot, a container) it is a named file.
    if (ProcessFilesVisible()) {
        fd_ = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666 & ~mask);
        if (fd_ >= 0)
            return;
    }
    // File systems without unnamed files get a named one, cleared away at a later Commit.
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        temp_ = TempNameFor(target);
        fd_ = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666 & ~mask);
        if (fd_ < 0 && errno != EEXIST)
            break;
    }
    if (fd_ < 0) {
        error_ = std::strerror(errno);
        temp_.clear();
    }
}

AtomicFileWriter::~AtomicFileWriter() {
    if (fd_ >= 0)
        ::close(fd_);
    if (!committed_ && !temp_.empty() && ::unlink(temp_.c_str()) != 0 && errno != ENOENT)
        RemoveLater(temp_);  // the share is gone for now
}

void AtomicFileWriter::Fail(int error) {
    if (!failed_ && error_.empty())
        error_ = std::strerror(error);
    failed_ = true;
}

void AtomicFileWriter::Write(const std::uint8_t* data, std::size_t size) {
    if (ok() && !WriteAll(fd_, data, size, nullptr))
        Fail(errno);
}

void AtomicFileWriter::WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size) {
    auto at = static_cast<off_t>(offset);
    if (ok() && !WriteAll(fd_, data, size, &at))
        Fail(errno);
}

bool AtomicFileWriter::Commit() {
    if (!ok()) {
        if (error_.empty())
            error_ = "the file could not be written";
        return false;
    }
    if (::fsync(fd_) != 0) {
        Fail(errno);
        return false;
    }
    if (temp_.empty()) {
        // Give the unnamed file a name of its own, then put it in the target's place.
        for (int attempt = 0; attempt < 100 && temp_.empty(); ++attempt) {
            std::string name = TempNameFor(target_);
            const std::string self = "/proc/self/fd/" + std::to_string(fd_);
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
                temp_ = std::move(name);
            else if (errno != EEXIST)
                break;
        }
        if (temp_.empty()) {
            Fail(errno);
            return false;
        }
    }
    struct stat st {};
    if (::fstat(fd_, &st) == 0)
        stamp_ = StampOfStat(st);
    const bool closed = ::close(fd_) == 0;
    const int closeError = errno;
    fd_ = -1;
    if (!closed) {
        Fail(closeError);
        return false;
    }
    if (!Retried([this] { return ::rename(temp_.c_str(), target_.c_str()) == 0; })) {
        refused_ = IsRefusal(errno);
        Fail(errno);
        return false;
    }
    committed_ = true;
    RemoveStaleTemporaries(target_);
    return true;
}

bool AtomicFileWriter::KeepAs(const std::string& path) {
    if (!refused_ || committed_)
        return false;
    if (::rename(temp_.c_str(), path.c_str()) == 0) {
        committed_ = true;
        temp_ = path;
        return true;
    }
    // A share refuses this one too while another computer reads path: the bytes are written into
    // it in place (what was there is no list, only a save that waits, and every save that waited
    // is in this one), asked again while the other reads. The temporary goes with the writer.
    return Retried([&] { return CopyInto(temp_, path); });
}

namespace lock_file {

Made CreateExclusive(const std::string& path, const std::string& text) {
    // (O_TRUNC: a share's client that opened a file of that name after all leaves no bytes of it.)
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return errno == EEXIST ? Made::Exists : Made::Failed;
    off_t at = 0;
    WriteAll(fd, text.data(), text.size(), &at);
    ::close(fd);
    return Made::Created;
}

bool Rewrite(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return false;
    off_t at = 0;
    const bool written = WriteAll(fd, text.data(), text.size(), &at);
    return ::close(fd) == 0 && written;
}

std::string Read(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return {};
    char text[1024];
    const ssize_t got = ::read(fd, text, sizeof text);
    ::close(fd);
    return got > 0 ? std::string(text, static_cast<std::size_t>(got)) : std::string();
}

std::string ComputerName() {
    char name[256] = "";
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0')
        return "this computer";
    return name;
}

int ProcessId() {
    return static_cast<int>(::getpid());
}

bool ProcessRuns(int id) {
    return id > 0 && (::kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM);
}

}  // namespace lock_file

void RemoveFile(const std::string& path) {
    // A share's client may hold a file it has just closed for some milliseconds more (smbnetfs
    // answers EBUSY meanwhile): a lock file must not stay behind for that.
    for (int attempt = 0; attempt < 40 && ::unlink(path.c_str()) != 0 && errno == EBUSY; ++attempt)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

bool CreateFolder(const std::string& path) {
    return ::mkdir(path.c_str(), 0777) == 0;
}

bool CopyNewFile(const std::string& source, const std::string& destination) {
    const int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st {};
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(in);
        return false;
    }
    const int out =
        ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
    if (out < 0) {
        ::close(in);
        return false;
    }
    std::vector<std::uint8_t> buffer(1 << 16);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (!WriteAll(out, buffer.data(), static_cast<std::size_t>(n), nullptr)) {
            ok = false;
            break;
        }
    }
    ::close(in);
    ok = ::close(out) == 0 && ok;
    if (!ok)
        ::unlink(destination.c_str());
    return ok;
}

bool MoveNewFile(const std::string& source, const std::string& destination) {
    // rename would replace an existing destination; a hard link refuses one.
    if (::link(source.c_str(), destination.c_str()) == 0) {
        if (::unlink(source.c_str()) == 0)
            return true;
        ::unlink(destination.c_str());
        return false;
    }
    if (errno != EXDEV && errno != EPERM && errno != EOPNOTSUPP)
        return false;
    // Another file system (or one without hard links): copy, then remove the source.
    if (!CopyNewFile(source, destination))
        return false;
    if (::unlink(source.c_str()) == 0)
        return true;
    ::unlink(destination.c_str());
    return false;
}

}  // namespace korvane::platform
