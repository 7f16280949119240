#pragma once

#include <algorithm>
#include <string>

#include "platform/native.h"

namespace korvane::testing {

// A path written with '/' in a test, spelt with the platform's separator.
inline std::string Native(std::string path) {
    std::replace(path.begin(), path.end(), '/', platform::kPathSeparator);
    return path;
}

}  // namespace korvane::testing
