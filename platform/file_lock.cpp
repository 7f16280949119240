#include <chrono>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>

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

}  // namespace

FileLock::FileLock(const std::string& lockPath, int patienceMs, int staleMs) : path_(lockPath) {
    char since[32] = "";
    const std::time_t now = std::time(nullptr);
    if (const std::tm* local = std::localtime(&now))
        std::strftime(since, sizeof since, "%Y-%m-%d %H:%M:%S", local);
    const std::string computer = lock_file::ComputerName();
    const std::string text = computer + ", process " + std::to_string(lock_file::ProcessId()) +
                             ", since " + since + "\n";
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(patienceMs);
    for (;;) {
        lock_file::Made made;
        {
            const std::lock_guard guard(heldGuard);
            made = lock_file::CreateExclusive(path_, text);
            if (made == lock_file::Made::Created)
                ++heldHere[path_];
        }
        if (made == lock_file::Made::Created) {
            held_ = true;
            holder_.clear();
            break;
        }
        if (made == lock_file::Made::Failed)
            break;
        // Another holder's. One that has not renewed it for so long, or a process of this computer
        // that is gone, ended without letting go.
        holder_ = lock_file::Read(path_);
        const auto age = lock_file::AgeSeconds(path_);
        if ((age && *age * 1000 > staleMs) || LeftOverHere(holder_, computer, path_)) {
            RemoveFile(path_);
            continue;
        }
        while (!holder_.empty() && (holder_.back() == '\n' || holder_.back() == '\r'))
            holder_.pop_back();
        if (holder_.empty())
            holder_ = "another process";
        if (std::chrono::steady_clock::now() >= giveUp)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (held_) {
        // Renewed well within the time after which another computer takes it for stale.
        renewer_ = std::jthread([this, every = std::max(staleMs / 4, 10)](std::stop_token stop) {
            Renew(stop, every);
        });
    }
}

void FileLock::Renew(std::stop_token stop, int everyMs) {
    std::unique_lock guard(renewing_);
    while (!renewWait_.wait_for(guard, stop, std::chrono::milliseconds(everyMs),
                                [] { return false; })) {
        if (stop.stop_requested())
            return;
        lock_file::Touch(path_);
    }
}

FileLock::~FileLock() {
    if (renewer_.joinable()) {
        renewer_.request_stop();
        renewer_.join();
    }
    if (held_) {
        RemoveFile(path_);
        const std::lock_guard guard(heldGuard);
        if (--heldHere[path_] <= 0)
            heldHere.erase(path_);
    }
}

}  // namespace korvane::platform
