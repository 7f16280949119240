#include "platform/temp_names.h"

#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "platform/files.h"

namespace korvane::platform {

std::string TempNameFor(const std::string& target) {
    // The window's thread and the background save may both be naming a file.
    thread_local std::mt19937_64 random(std::random_device{}() ^
                                        std::hash<std::thread::id>{}(std::this_thread::get_id()));
    std::string name = target + ".";
    for (std::size_t i = 0; i < kTempSuffix; ++i)
        name.push_back(kTempLetters[random() % kTempLetters.size()]);
    return name;
}

namespace {

std::mutex laterGuard;
std::set<std::string> later;  // this process's temporaries whose removal failed

}  // namespace

void RemoveLater(const std::string& temporary) {
    const std::lock_guard guard(laterGuard);
    later.insert(temporary);
}

void RemoveStaleTemporaries(const std::string& target) {
    std::set<std::string> own;
    {
        const std::lock_guard guard(laterGuard);
        own.swap(later);
    }
    for (const Temporary& left : TemporariesOf(target)) {
        if (own.erase(left.path) > 0 || (!left.finished && left.ageSeconds > kStaleTempSeconds))
            RemoveFile(left.path);
    }
    // Those of other targets wait for their own.
    const std::lock_guard guard(laterGuard);
    later.merge(own);
}

}  // namespace korvane::platform
