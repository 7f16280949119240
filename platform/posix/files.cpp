#include "platform/files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace korvane::platform {

namespace {

class MappedBytes final : public FileBytes {
  public:
    MappedBytes(void* data, std::size_t size) : data_(data), size_(size) {}
    ~MappedBytes() override {
        if (size_ > 0)
            ::munmap(data_, size_);
    }
    std::span<const std::uint8_t> Bytes() const override {
        return {static_cast<const std::uint8_t*>(data_), size_};
    }

  private:
    void* data_;
    std::size_t size_;
};

class ReadBytes final : public FileBytes {
  public:
    explicit ReadBytes(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::span<const std::uint8_t> Bytes() const override { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
};

bool WriteAll(int fd, const std::uint8_t* data, std::size_t size, off_t* at) {
    while (size > 0) {
        const ssize_t n = at ? ::pwrite(fd, data, size, *at) : ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        if (at)
            *at += n;
    }
    return true;
}

}  // namespace

std::unique_ptr<FileBytes> ReadFileBytes(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    if (size > 0) {
        void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (data != MAP_FAILED) {
            ::close(fd);
            return std::make_unique<MappedBytes>(data, size);
        }
    }
    // Not mappable (or empty): read it.
    std::vector<std::uint8_t> bytes(size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::read(fd, bytes.data() + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (done != size)
        return nullptr;
    return std::make_unique<ReadBytes>(std::move(bytes));
}

AtomicFileWriter::AtomicFileWriter(const std::string& target) : target_(target) {
    temp_ = target + ".XXXXXX";
    fd_ = ::mkostemp(temp_.data(), O_CLOEXEC);
    if (fd_ < 0) {
        temp_.clear();
        return;
    }
    // mkstemp makes the file 0600; a list file is an ordinary file of the folder.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
}

AtomicFileWriter::~AtomicFileWriter() {
    if (fd_ >= 0)
        ::close(fd_);
    if (!committed_ && !temp_.empty())
        ::unlink(temp_.c_str());
}

void AtomicFileWriter::Write(const std::uint8_t* data, std::size_t size) {
    if (ok() && !WriteAll(fd_, data, size, nullptr))
        failed_ = true;
}

void AtomicFileWriter::WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size) {
    auto at = static_cast<off_t>(offset);
    if (ok() && !WriteAll(fd_, data, size, &at))
        failed_ = true;
}

bool AtomicFileWriter::Commit() {
    if (!ok())
        return false;
    const bool flushed = ::fsync(fd_) == 0;
    const bool closed = ::close(fd_) == 0;
    fd_ = -1;
    if (!flushed || !closed || ::rename(temp_.c_str(), target_.c_str()) != 0) {
        failed_ = true;
        return false;
    }
    committed_ = true;
    return true;
}

void RemoveFile(const std::string& path) {
    ::unlink(path.c_str());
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
