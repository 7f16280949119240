#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <random>

#include "platform/files.h"
#include "platform/lock_file.h"

namespace korvane::platform {

namespace {

// The lock files this process holds now, with how many holders each (a holder's thread may be
// releasing one while another takes it). Held while a lock file is made and counted, so that a
// thread that finds one naming this process knows whether it is held.
std::mutex heldGuard;
std::map<std::string, int> heldHere;

// Whether a lock file's text ("HOST, process PID, since TIME") names a process of this computer
// that has ended, or this process while it holds no lock there (its release failed: the share was
// gone): its lock is left over (a crash, a kill, a lost connection), whatever its age.
bool LeftOverHere(const std::string& text, const std::string& computer, const std::string& path) {
    const std::string prefix = computer + ", process ";
    if (text.rfind(prefix, 0) != 0)
        return false;
    const int id = std::atoi(text.c_str() + prefix.size());
    if (id == lock_file::ProcessId()) {
        const std::lock_guard guard(heldGuard);
        return !heldHere.contains(path);  // (counted as it was made: no thread is between)
    }
    return id > 0 && !lock_file::ProcessRuns(id);
}

// A key no other lock has: locks of one process, of its threads and of other computers differ
// by it, though their first lines may read the same.
std::string NewKey() {
    static std::mutex guard;
    static std::mt19937_64 keys = [] {
        std::random_device device;
        std::seed_seq seed{
            device(), device(), static_cast<unsigned>(lock_file::ProcessId()),
            static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count())};
        return std::mt19937_64(seed);
    }();
    const std::lock_guard lock(guard);
    char key[17];
    std::snprintf(key, sizeof key, "%016llx", static_cast<unsigned long long>(keys()));
    return key;
}

// Whether a lock file's text is that of the lock whose text is made: its name line and its key
// line. What follows them is no part of it (a share's client may leave bytes of a file of the
// same name there before).
bool SameLock(const std::string& read, const std::string& made) {
    if (made.empty())
        return read.empty();
    const auto nameEnd = made.find('\n');
    const auto keyEnd = nameEnd == std::string::npos ? made.size() : made.find('\n', nameEnd + 1);
    const std::size_t length = keyEnd == std::string::npos ? made.size() : keyEnd + 1;
    return read.compare(0, length, made, 0, length) == 0;
}

// The first line of a lock file's text, as a waiting save tells it.
std::string FirstLine(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

}  // namespace

FileLock::FileLock(const std::string& lockPath, int patienceMs, int staleMs)
    : path_(lockPath), key_(NewKey()) {
    char since[32] = "";
    const std::time_t now = std::time(nullptr);
    if (const std::tm* local = std::localtime(&now))
        std::strftime(since, sizeof since, "%Y-%m-%d %H:%M:%S", local);
    const std::string computer = lock_file::ComputerName();
    text_ = computer + ", process " + std::to_string(lock_file::ProcessId()) + ", since " + since +
            "\nkey " + key_ + "\n";
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(patienceMs);
    // The share's clock is asked at the first lock met and then about every half second: a lock
    // goes stale in tens of seconds, and each question is a file written on the share.
    auto nextAgeCheck = std::chrono::steady_clock::now();
    for (;;) {
        lock_file::Made made;
        {
            const std::lock_guard guard(heldGuard);
            made = lock_file::CreateExclusive(path_, text_);
            if (made == lock_file::Made::Created)
                ++heldHere[path_];
        }
        // Made, and read back as made: a share's client whose exclusive create is no more than a
        // look and a create (smbnetfs) lets two computers make it at once, and the one whose text
        // is there holds it.
        if (made == lock_file::Made::Created && SameLock(lock_file::Read(path_), text_)) {
            held_ = true;
            holder_.clear();
            break;
        }
        if (made == lock_file::Made::Created) {
            const std::lock_guard guard(heldGuard);
            if (--heldHere[path_] <= 0)
                heldHere.erase(path_);
        }
        if (made == lock_file::Made::Failed)
            break;
        // Another holder's. One that has not renewed it for so long, or a process of this computer
        // that is gone, ended without letting go.
        const std::string seen = lock_file::Read(path_);
        holder_ = FirstLine(seen);
        bool stale = LeftOverHere(holder_, computer, path_);
        if (!stale && std::chrono::steady_clock::now() >= nextAgeCheck) {
            const auto age = AgeOnShare(path_);
            stale = age && *age * 1000 > staleMs;
            nextAgeCheck = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        }
        if (stale) {
            RemoveIfItHolds(seen);
            continue;
        }
        if (holder_.empty())
            holder_ = "another process";
        if (std::chrono::steady_clock::now() >= giveUp)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (held_) {
        // Renewed well within the time after which another computer takes it for stale.
        renewer_ = std::thread([this, every = std::max(staleMs / 4, 10)] { Renew(every); });
    }
}

std::optional<double> FileLock::AgeOnShare(const std::string& path) const {
    const FileStamp file = StampOfEntry(path);
    if (!file.exists)
        return std::nullopt;
    // The share's time now: that of a file this computer writes beside the lock. Where none can
    // be written, this computer's own clock is all there is.
    std::int64_t nowNs = std::chrono::duration_cast<std::chrono::nanoseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    const std::string probe = path_ + ".clock." + key_;
    if (lock_file::CreateExclusive(probe, "clock\n") == lock_file::Made::Created) {
        const FileStamp written = StampOf(probe);
        RemoveFile(probe);
        if (!written.exists)
            return std::nullopt;  // the share's time cannot be had now: nothing is stale
        nowNs = written.modifiedNs;
    }
    return static_cast<double>(nowNs - file.modifiedNs) / 1e9;
}

bool FileLock::UnderBreaker(const std::function<void()>& what) const {
    // Held for the moment it takes to look at the lock file and act on it, so that a lock is
    // removed only by one who has just seen what it holds: a taker who found the stale lock
    // after another had already replaced it finds the new one, and leaves it.
    const std::string breaker = path_ + ".break";
    for (int attempt = 0; attempt < 200; ++attempt) {
        const lock_file::Made made = lock_file::CreateExclusive(breaker, text_);
        if (made == lock_file::Made::Created) {
            what();
            RemoveFile(breaker);
            return true;
        }
        if (made == lock_file::Made::Failed)
            return false;
        // One left by a process that ended in that moment is old within seconds.
        if (const auto age = AgeOnShare(breaker); age && *age > kBreakerStaleSeconds)
            RemoveFile(breaker);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void FileLock::RemoveIfItHolds(const std::string& text) const {
    UnderBreaker([&] {
        if (SameLock(lock_file::Read(path_), text))
            RemoveFile(path_);
    });
}

bool FileLock::Kept() const {
    return held_ && SameLock(lock_file::Read(path_), text_);
}

void FileLock::Renew(int everyMs) {
    std::unique_lock guard(renewing_);
    for (;;) {
        if (renewWait_.wait_for(guard, std::chrono::milliseconds(everyMs),
                                [this] { return stopRenewing_; }))
            return;
        // Never over another's: a lock taken over meanwhile is theirs now.
        UnderBreaker([this] {
            if (SameLock(lock_file::Read(path_), text_))
                lock_file::Rewrite(path_, text_);
        });
    }
}

FileLock::~FileLock() {
    if (renewer_.joinable()) {
        {
            const std::lock_guard guard(renewing_);
            stopRenewing_ = true;
        }
        renewWait_.notify_all();
        renewer_.join();
    }
    if (held_) {
        RemoveIfItHolds(text_);
        const std::lock_guard guard(heldGuard);
        if (--heldHere[path_] <= 0)
            heldHere.erase(path_);
    }
}

}  // namespace korvane::platform
