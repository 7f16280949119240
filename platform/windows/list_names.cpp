#include "platform/list_names.h"

#include <algorithm>

#include "platform/windows/win32.h"

namespace korvane::platform {

namespace {

// The most bytes of an entry's name (the list's field is 256 bytes, NUL-ended when shorter).
constexpr std::size_t kMostEntryBytes = 255;

bool IsUtf8(std::string_view text) {
    return text.empty() || ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                                 static_cast<int>(text.size()), nullptr, 0) > 0;
}

}  // namespace

bool NativeListName(std::string_view stored, std::string& native) {
    const bool utf8 = IsUtf8(stored);
    const bool slashes = stored.find('/') != std::string_view::npos;
    if (utf8 && !slashes)
        return false;
    native.assign(stored);
    // Decoded first: a double-byte code page's second byte can be a backslash inside a character.
    if (!utf8) {
        std::string decoded = win32::Utf8FromAnsi(stored);
        if (!decoded.empty() && decoded.size() <= kMostEntryBytes)
            native = std::move(decoded);
    }
    std::replace(native.begin(), native.end(), '/', '\\');
    return true;
}

void ToListSpelling(char* entry, std::size_t size) {
    std::replace(entry, entry + size, '\\', '/');
}

}  // namespace korvane::platform
