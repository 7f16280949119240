#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace korvane::testing {

// A block shaped like the list file's: two counts, then 258-byte records of a relative path
// padded with NUL bytes and two flag bytes.
inline std::vector<std::uint8_t> ListLikeBlock(std::int32_t entries, unsigned seed = 1) {
    std::mt19937 rng(seed);
    static const char* const kWords[] = {"Holiday", "Family", "Camera", "Scans",  "2019",
                                         "2021",    "Berlin", "Beach",  "Export", "Phone"};
    static const char* const kExt[] = {".jpg", ".JPG", ".png", ".jpeg", ".gif"};
    std::vector<std::uint8_t> block(8 + 258 * static_cast<std::size_t>(entries), 0);
    std::memcpy(block.data(), &entries, 4);
    std::memcpy(block.data() + 4, &entries, 4);
    for (std::int32_t i = 0; i < entries; ++i) {
        char path[256];
        const int n = std::snprintf(path, sizeof path, "%s/%s %u/IMG_%05u%s", kWords[rng() % 10],
                                    kWords[rng() % 10], static_cast<unsigned>(2000 + rng() % 25),
                                    static_cast<unsigned>(rng() % 100000), kExt[rng() % 5]);
        std::uint8_t* record = block.data() + 8 + 258 * static_cast<std::size_t>(i);
        std::memcpy(record, path, static_cast<std::size_t>(n));
        record[256] = rng() % 3 == 0;
        record[257] = rng() % 20 == 0;
    }
    return block;
}

}  // namespace korvane::testing
