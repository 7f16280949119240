#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>

namespace korvane::platform {

// A whole file's bytes, read into memory. Never mapped: a mapped file that another process cuts
// short kills its reader with SIGBUS.
class FileBytes {
  public:
    virtual ~FileBytes() = default;
    virtual std::span<const std::uint8_t> Bytes() const = 0;
};

// Opens path and gives its bytes; nullptr when it cannot be opened or read, with the reason in why
// when given. Only a regular file is read (a FIFO or a device is refused without waiting on it),
// and a file that shrinks or grows while it is read is refused, never a signal.
std::unique_ptr<FileBytes> ReadFileBytes(const std::string& path, std::string* why = nullptr);

// What a reader of a file that names a program's own state asks beyond ReadFileBytes.
struct ReadRules {
    // Only a file of the user's own: a symbolic link (to somebody else's file, another folder's)
    // or a file another user owns is refused unread.
    bool ownFileOnly = false;
    // Looks at the first bytes (up to headBytes) and the file's size before anything else is
    // read: a reason refuses the file, so a huge file that is plainly not what it should be, or
    // longer than its own header accounts for, costs no memory and no reading.
    std::function<std::optional<std::string>(std::span<const std::uint8_t> head,
                                             std::uint64_t size)>
        checkHead;
    std::size_t headBytes = 4;
};
std::unique_ptr<FileBytes> ReadFileBytes(const std::string& path, const ReadRules& rules,
                                         std::string* why = nullptr);

// What identifies a file's content on disk without reading it: where it lives, how long it is and
// when it was last written. Two equal stamps mean nobody wrote the file in between.
struct FileStamp {
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;
    bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(const std::string& path);
// The stamp of the entry itself: a symbolic link is not followed (a link in the trash may point
// nowhere until it is back in its place).
FileStamp StampOfEntry(const std::string& path);

// Writes a file so that it appears whole or not at all: the bytes go to a temporary file in the
// same folder, are flushed to the disk, and Commit renames it over the target. Dropping the
// writer without a successful Commit removes the temporary file and leaves the target as it was.
// Where the file system allows, the temporary file has no name until Commit, so a process killed
// while writing leaves nothing behind; temporary files of the target's name pattern that an
// earlier, killed writer left are removed by the next Commit.
// How often, and how far apart, a replacement the file system refuses for a while is asked again.
inline constexpr int kReplaceAttempts = 60;
inline constexpr int kReplacePauseMs = 50;

class AtomicFileWriter {
  public:
    explicit AtomicFileWriter(const std::string& target);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    bool ok() const { return fd_ >= 0 && !failed_; }
    void Write(const std::uint8_t* data, std::size_t size);
    // Overwrites bytes already written, at the given offset from the start.
    void WriteAt(std::uint64_t offset, const std::uint8_t* data, std::size_t size);
    // True when the target now holds exactly what was written.
    bool Commit();
    // After a failed Commit: whether the file system refused the replacement itself, past every
    // retry (another computer kept the target open), the new file being complete. KeepAs then puts
    // the complete file at path instead, over a file there, the target left as it was.
    bool refused() const { return refused_; }
    bool KeepAs(const std::string& path);
    // Why the write or the commit failed, as the system put it; empty while all is well.
    const std::string& error() const { return error_; }
    // The written file's stamp, once Commit succeeded.
    const FileStamp& stamp() const { return stamp_; }

  private:
    void Fail(int error);

    std::string target_;
    std::string temp_;  // the temporary file's name; empty while it has none
    std::string error_;
    FileStamp stamp_;
    int fd_ = -1;
    bool failed_ = false;
    bool committed_ = false;
    bool refused_ = false;
    bool renamed_ = false;  // the new file was renamed once (Windows: the share renames at all)
};

// An exclusive lock that processes take around a read-merge-replace of a file they share, also
// processes of other computers on a network share (SMB carries no flock or fcntl lock from one
// client to another, but it does carry an exclusive create). The lock is a file of its own (the
// shared file is replaced, so a lock on it would not last), made by an exclusive create, naming
// the computer, the process and the time, with a key of its own; it is renewed while held and
// removed when released, so that no lock file lies in the user's folder between saves. A lock
// file not renewed for staleMs, or one of a process of this computer that has ended, is a
// holder's that ended without releasing it (a crash, a kill, a lost connection) and is taken over.
//
// Computers' clocks differ: a lock's age is judged by the clock of the file system that holds it
// (the time it gives a file written beside it now), never by this computer's. A lock is removed
// (taken over, or released) only under a second, brief lock beside it, by one who has just read
// what it holds: of several takers of one stale lock, one removes it, and the others find the
// lock made since and leave it. A holder can ask whether its lock is still its own (Kept): a save
// whose lock was taken over (it stalled for longer than staleMs) saves again.
class FileLock {
  public:
    static constexpr int kStaleMs = 30000;  // no save lasts that long: its holder renews it

    FileLock(const std::string& lockPath, int patienceMs, int staleMs = kStaleMs);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return held_; }
    bool busy() const { return !held_ && !holder_.empty(); }
    // What the lock file of the holder says ("HOST, process PID, since TIME"), when busy.
    const std::string& holder() const { return holder_; }
    // Whether the lock file is still this lock's: nobody took it over since it was made.
    bool Kept() const;

  private:
    static constexpr double kBreakerStaleSeconds = 10;

    void Renew(int everyMs);
    // Seconds since a file beside the lock was last written, by the clock of its file system.
    std::optional<double> AgeOnShare(const std::string& path) const;
    // Runs what while this process holds the breaker beside the lock; false when it could not.
    bool UnderBreaker(const std::function<void()>& what) const;
    // Removes the lock file when it holds text (one made since text was read stays).
    void RemoveIfItHolds(const std::string& text) const;

    std::string path_;
    std::string text_;  // what this lock's file holds
    std::string key_;
    bool held_ = false;
    std::string holder_;
    std::mutex renewing_;
    std::condition_variable renewWait_;
    bool stopRenewing_ = false;  // set under renewing_
    std::thread renewer_;
};

// Removes a file; a missing file or a failure is not reported.
void RemoveFile(const std::string& path);

// Creates one folder (its parent must exist). False when it cannot.
bool CreateFolder(const std::string& path);

// Copies a file to a destination that must not exist yet. False when it cannot (a partial copy is
// removed).
bool CopyNewFile(const std::string& source, const std::string& destination);

// Moves a file to a destination that must not exist yet, also to another file system. False when it
// cannot; the source is then where it was.
bool MoveNewFile(const std::string& source, const std::string& destination);

}  // namespace korvane::platform
