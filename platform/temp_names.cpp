#include "platform/temp_names.h"

#include <functional>
#include <random>
#include <thread>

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

}  // namespace korvane::platform
