#pragma once

#include <string>
#include <string_view>

namespace korvane::platform {

// The bytes for which keep(byte) holds as they are, every other byte as %XX (upper-case hex): how
// names are written where only some bytes may stand (a trash record, a dump of the list).
template <typename Keep>
std::string PercentEncoded(std::string_view bytes, Keep keep) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (keep(b)) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 15]);
        }
    }
    return out;
}

}  // namespace korvane::platform
