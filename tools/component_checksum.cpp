// Writes the C++ header with the checksum of the imaging library the executable embeds:
//   component_checksum LIBRARY > header
#include <cstdio>
#include <exception>

#include "core/checksum.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: component_checksum LIBRARY\n");
        return 2;
    }
    try {
        const auto checksum = static_cast<unsigned>(korvane::FileChecksum(argv[1]));
        std::printf(
            "#pragma once\n// Made by the build from the embedded library.\n"
            "#include <cstdint>\n"
            "inline constexpr std::int32_t kExpectedComponentChecksum = "
            "static_cast<std::int32_t>(0x%08Xu);\n",
            checksum);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "component_checksum: %s\n", e.what());
        return 1;
    }
}
