#include <chrono>
#include <ctime>

#include "platform/files.h"
#include "platform/lock_file.h"

namespace korvane::platform {

FileLock::FileLock(const std::string& lockPath, int patienceMs, int staleMs) : path_(lockPath) {
    char since[32] = "";
    const std::time_t now = std::time(nullptr);
    if (const std::tm* local = std::localtime(&now))
        std::strftime(since, sizeof since, "%Y-%m-%d %H:%M:%S", local);
    const std::string text = lock_file::ComputerName() + ", process " +
                             std::to_string(lock_file::ProcessId()) + ", since " + since + "\n";
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(patienceMs);
    for (;;) {
        const lock_file::Made made = lock_file::CreateExclusive(path_, text);
        if (made == lock_file::Made::Created) {
            held_ = true;
            holder_.clear();
            break;
        }
        if (made == lock_file::Made::Failed)
            break;
        // Another holder's. One that has not renewed it for so long ended without letting go.
        if (const auto age = lock_file::AgeSeconds(path_); age && *age * 1000 > staleMs) {
            RemoveFile(path_);
            continue;
        }
        holder_ = lock_file::Read(path_);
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
    if (held_)
        RemoveFile(path_);
}

}  // namespace korvane::platform
