// The full decode of each picture of a folder through one build's imaging module, as the viewer
// takes it at its own size (load, then the picture taken out): the median of ROUNDS runs, one
// line a file, then the process's peak memory. Built for Linux and for Windows, so that one folder
// times both builds (under Wine for Windows: bench/windows_decode_compare.sh).
//   decode_time MODULE DIR ROUNDS
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/component.h"
#include "support/peak_memory.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: decode_time MODULE DIR ROUNDS\n");
        return 2;
    }
    const int rounds = std::max(1, std::atoi(argv[3]));
    korvane::testing::TestComponent gfl(argv[1]);
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(argv[2])) {
        if (entry.is_regular_file())
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    int failed = 0;
    for (const auto& file : files) {
        std::vector<double> ms;
        for (int i = 0; i < rounds; ++i) {
            const auto begun = std::chrono::steady_clock::now();
            QImage picture;
            const bool ok = gfl->LoadBitmap(file.string()).ok() && gfl->GetPicture(picture).ok();
            const auto ended = std::chrono::steady_clock::now();
            gfl->FreeBitmap();
            if (!ok) {
                ++failed;
                break;
            }
            ms.push_back(std::chrono::duration<double, std::milli>(ended - begun).count());
        }
        if (ms.empty()) {
            std::printf("%s failed\n", file.filename().string().c_str());
            continue;
        }
        std::sort(ms.begin(), ms.end());
        std::printf("%s %.1f\n", file.filename().string().c_str(), ms[ms.size() / 2]);
    }
    std::printf("peak %.0f MB\n", static_cast<double>(korvane::testing::PeakMemoryKiB()) / 1024);
    return failed == 0 ? 0 : 1;
}
